/*
 * One left-to-right scan copies the statement and swaps each parameter for a question mark,
 * storing its name in the same step, so that text and names stay in step; a name used twice is
 * stored twice.
 */
#include "database/named_parameters.h"

#include <cctype>

namespace vantel {
namespace {

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

PositionalStatement toPositional(std::string_view s) {
  PositionalStatement out;
  out.text.reserve(s.size());
  char quote = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quote != 0) {
      out.text += c;
      if (c == quote) quote = 0;  // a doubled quote closes and reopens: same effect
      continue;
    }
    if (c == '\'' || c == '"' || c == '[') {
      quote = c == '[' ? ']' : c;
      out.text += c;
      continue;
    }
    if (c == ':' && i + 1 < s.size() && s[i + 1] == ':') {  // "::" is a literal colon
      out.text += ':';
      ++i;
      continue;
    }
    // A colon right after a name character starts no parameter: "a:b" is copied as it is, while
    // "x=:id" becomes "x=?" and stores "id".
    if (c == ':' && i + 1 < s.size() && isNameChar(s[i + 1]) && (i == 0 || !isNameChar(s[i - 1]))) {
      size_t end = i + 1;
      while (end < s.size() && isNameChar(s[end])) ++end;
      out.names.emplace_back(s.substr(i + 1, end - i - 1));
      out.text += '?';
      // The loop's own increment then moves to the character after the name.
      i = end - 1;
      continue;
    }
    out.text += c;
  }
  return out;
}

std::string joinStatementLines(const std::vector<std::string_view>& lines) {
  std::string text;
  for (auto line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace vantel
