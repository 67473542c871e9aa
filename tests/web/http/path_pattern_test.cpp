// Route path patterns: normalising and matching.
#include <gtest/gtest.h>

#include "web/http/path_pattern.h"

namespace vantel::http {
namespace {

TEST(PathPattern, Normalises) {
  const std::pair<const char*, const char*> cases[] = {
      {"soap*", "/soap*"}, {"wsdl*", "/wsdl*"}, {"/", "/"}, {"", "/"}, {"\\a\\b", "/a/b"}, {"a\\*", "/a/*"}};
  for (const auto& [pattern, expected] : cases) EXPECT_EQ(normalizePattern(pattern), expected) << pattern;
}

struct MatchCase {
  const char* pattern;
  const char* path;
  bool matches;
};

// A pattern has to cover the whole path, so "/a*b*c" refuses "/aXbYcZ". It takes "/abcbc" because
// the second star can stretch over "cb" to reach the final c; stopping at the first c would fail.
// "?" and a bracket set each need one character, hence "/" fails for both.
TEST(PathPattern, Matches) {
  const MatchCase cases[] = {
      {"/soap*", "/soap/IVantelWebService", true},
      {"/soap*", "/SOAP/IVantelWebService", true},
      {"/SoAp*", "/soap", true},
      {"/soap*", "/soapbox", true},
      {"/soap*", "/soa", false},
      {"/soap*", "/x/soap", false},
      {"/soap*", "soap/x", false},
      {"/", "/", true},
      {"/", "/x", false},
      {"/", "", false},
      {"/wsdl*", "/wsdl", true},
      {"/wsdl*", "/wsdlx/y", true},
      {"*", "", true},
      {"*", "/anything/at/all", true},
      {"/a*b*c", "/aXbYc", true},
      {"/a*b*c", "/abcbc", true},
      {"/a*b*c", "/aXbYcZ", false},
      {"/a**", "/a", true},
      {"/?", "/x", true},
      {"/?", "/", false},
      {"/?", "/xy", false},
      {"/a?c", "/abc", true},
      {"/[abc]x", "/bx", true},
      {"/[abc]x", "/Bx", true},
      {"/[abc]x", "/dx", false},
      {"/[a-c]", "/b", true},
      {"/[a-c]", "/d", false},
      {"/[A-C]", "/b", true},
      {"/[0-9a]z", "/7z", true},
      {"/[!a-c]", "/d", true},
      {"/[!a-c]", "/a", false},
      {"/[!a-c]", "/", false},
      {"/[a-]", "/-", true},
      {"/[]", "/x", false},
      {"/[ab", "/[ab", true},  // a "[" without its "]" stands for itself
      {"/*.wsil", "/inspection.WSIL", true},
      {"/%", "/%", true},
      {"/\xC3\xA9", "/\xC3\xA9", true},
      {"/\xC3\xA9", "/\xC3\x89", false},  // only ASCII letters fold
  };
  for (const auto& c : cases) EXPECT_EQ(matchesPattern(c.pattern, c.path), c.matches) << c.pattern << " ~ " << c.path;
}

}  // namespace
}  // namespace vantel::http
