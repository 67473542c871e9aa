// The web request built over a received request: path, query and content, host and port, fields.
#include <gtest/gtest.h>

#include "web/http/web_request.h"

namespace vantel::http {
namespace {

ReceivedRequest received(std::string method, std::string target, std::string body = "", HeaderList headers = {}) {
  ReceivedRequest r;
  r.method = std::move(method);
  r.target = std::move(target);
  r.protocolVersion = "HTTP/1.1";
  r.body = std::move(body);
  r.headers = std::move(headers);
  r.localPort = 2001;
  r.remoteAddress = "127.0.0.1";
  return r;
}

struct TargetCase {
  const char* target;
  const char* body;
  const char* pathInfo;
  const char* query;
};

TEST(WebRequest, PathAndQueryFromTargetAndBody) {
  const TargetCase cases[] = {
      {"/soap/IVantelWebService", "", "/soap/IVantelWebService", ""},
      {"/a%20b/c%2Fd", "", "/a b/c/d", ""},
      {"/a+b", "", "/a+b", ""},                       // "+" is no blank in a path
      {"/p?x=1&y=2", "", "/p", "x=1&y=2"},            // no body: just the query string
      {"/p?x=1", "body=2", "/p", "body=2&x=1"},       // the body, "&", the query string
      {"/p", "body=2", "/p", "body=2"},
      {"/p?a?b", "", "/p", "a?b"},                    // split at the first "?"
      {"*", "", "*", ""},
      {"http://h.example:8080/w/x?q=1", "", "/w/x", "q=1"},
      {"http://h.example", "", "/", ""},
      {"/p%3Fq", "", "/p?q", ""},                     // decoded after the query string is taken off
      {"/bad%zzescape%", "", "/bad%zzescape%", ""},
  };
  for (const auto& c : cases) {
    WebRequest request = makeWebRequest(received("POST", c.target, c.body));
    EXPECT_EQ(request.pathInfo, c.pathInfo) << c.target;
    EXPECT_EQ(request.url, c.pathInfo) << c.target;
    EXPECT_EQ(request.query, c.query) << c.target;
    EXPECT_EQ(request.content, c.query) << c.target;
    EXPECT_EQ(request.contentLength, std::string(c.query).size()) << c.target;
  }
}

TEST(WebRequest, HostAndServerPort) {
  struct Case {
    const char* target;
    HeaderList headers;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"/", {{"Host", "pos.local:8080"}}, "pos.local", 8080},
      {"/", {{"host", "pos.local"}}, "pos.local", 2001},  // no port: the connection's
      {"/", {}, "", 2001},
      {"http://abs.example:9/x", {}, "abs.example", 2001},
      {"http://user@abs.example/x", {}, "abs.example", 2001},
      {"http://abs.example/x", {{"Host", "h:7"}}, "h", 7},  // the Host header wins
      {"http://abs.example/x", {{"Host", ""}}, "", 2001},  // even an empty one
  };
  for (const auto& c : cases) {
    WebRequest request = makeWebRequest(received("GET", c.target, "", c.headers));
    EXPECT_EQ(request.host, c.host) << c.target;
    EXPECT_EQ(request.serverPort, c.port) << c.target;
  }
}

TEST(WebRequest, NamedHeadersMethodAndConnection) {
  WebRequest request = makeWebRequest(received(
      "HEAD", "/", "",
      {{"content-type", "text/xml"}, {"Content-Encoding", "gzip"}, {"Accept", "*/*"}, {"From", "w@x"},
       {"Referer", "http://r/"}, {"User-Agent", "Handheld/1"}, {"SOAPAction", "\"urn:x#Op\""}}));
  EXPECT_EQ(request.method, "HEAD");
  EXPECT_EQ(request.methodKind, MethodKind::Head);
  EXPECT_EQ(request.protocolVersion, "HTTP/1.1");
  EXPECT_EQ(request.contentType, "text/xml");
  EXPECT_EQ(request.contentEncoding, "gzip");
  EXPECT_EQ(request.accept, "*/*");
  EXPECT_EQ(request.from, "w@x");
  EXPECT_EQ(request.referer, "http://r/");
  EXPECT_EQ(request.userAgent, "Handheld/1");
  EXPECT_EQ(request.header("soapaction"), "\"urn:x#Op\"");
  EXPECT_EQ(request.header("Missing"), "");
  EXPECT_EQ(request.remoteAddress, "127.0.0.1");
  EXPECT_EQ(request.scriptName, "");
}

TEST(WebRequest, QueryFieldsAreSplitAndDecoded) {
  WebRequest request = makeWebRequest(received("POST", "/p?intf=IVantel%57ebService&types=1", "a+b=c%26d&&flag"));
  FieldList expected{{"a b", "c&d"}, {"flag", ""}, {"intf", "IVantelWebService"}, {"types", "1"}};
  EXPECT_EQ(request.queryFields, expected);
  EXPECT_EQ(request.queryField("INTF"), "IVantelWebService");
}

TEST(WebRequest, CookieFields) {
  WebRequest request = makeWebRequest(received("GET", "/", "", {{"Cookie", "a=1; b = two ;c"}, {"cookie", "d=4"}}));
  FieldList expected{{"a", "1"}, {"b", "two"}, {"c", ""}, {"d", "4"}};
  EXPECT_EQ(request.cookieFields, expected);
  EXPECT_EQ(request.cookieField("B"), "two");
}

}  // namespace
}  // namespace vantel::http
