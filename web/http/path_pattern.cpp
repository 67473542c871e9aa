// Path patterns of routes: normalising a configured pattern and matching a path against it.
#include "web/http/path_pattern.h"

#include <cstddef>

namespace vantel::http {
namespace {

unsigned char upper(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

// Whether the set between the "[" at pattern[open] and the "]" at pattern[close] holds c.
bool setHolds(std::string_view pattern, std::size_t open, std::size_t close, unsigned char c) {
  std::size_t i = open + 1;
  bool negated = i < close && pattern[i] == '!';
  if (negated) ++i;
  bool found = false;
  while (i < close) {
    unsigned char low = upper(pattern[i]);
    if (i + 2 < close && pattern[i + 1] == '-') {
      unsigned char high = upper(pattern[i + 2]);
      found = found || (c >= low && c <= high);
      i += 3;
    } else {
      found = found || c == low;
      ++i;
    }
  }
  return found != negated;
}

// Matches one pattern element (not "*") at pattern[p] against c; *next is set past the element.
bool elementMatches(std::string_view pattern, std::size_t p, unsigned char c, std::size_t* next) {
  char e = pattern[p];
  if (e == '?') {
    *next = p + 1;
    return true;
  }
  if (e == '[') {
    std::size_t close = pattern.find(']', p + 1);
    if (close != std::string_view::npos) {
      *next = close + 1;
      return setHolds(pattern, p, close, c);
    }
    // A "[" without its "]" stands for itself.
  }
  *next = p + 1;
  return upper(e) == c;
}

}  // namespace

std::string normalizePattern(std::string_view pattern) {
  std::string out(pattern);
  for (char& c : out)
    if (c == '\\') c = '/';
  if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
  return out;
}

bool matchesPattern(std::string_view pattern, std::string_view path) {
  // Greedy matching that backtracks to the last "*" seen: every other element takes one character.
  std::size_t p = 0, s = 0;
  std::size_t starP = std::string_view::npos, starS = 0;
  while (s < path.size()) {
    std::size_t next = 0;
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starS = s;
    } else if (p < pattern.size() && elementMatches(pattern, p, upper(path[s]), &next)) {
      p = next;
      ++s;
    } else if (starP != std::string_view::npos) {
      p = starP;
      s = ++starS;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace vantel::http
