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
    EXPECT_EQ(request.query(), c.query) << c.target;
    EXPECT_EQ(request.content, c.query) << c.target;
    EXPECT_EQ(request.body(), c.body) << c.target;
  }
}

TEST(WebRequest, TheBodyIsHeldOnceNotCopied) {
  // A body near the size limit, as a SOAP call's envelope would come: the web request takes over the
  // received text, and the query text and the body are views of it.
  for (const char* target : {"/soap/IVantelWebService", "/soap/IVantelWebService?x=1"}) {
    ReceivedRequest r = received("POST", target, std::string(200 * 1024, 'e'), {{"Content-Type", "text/xml"}});
    const char* storage = r.body.data();
    WebRequest request = makeWebRequest(std::move(r));
    if (std::string_view(target).find('?') == std::string_view::npos) {
      EXPECT_EQ(request.content.data(), storage) << target;  // moved, not copied
    }
    EXPECT_EQ(request.query().data(), request.content.data()) << target;
    EXPECT_EQ(request.body().data(), request.content.data()) << target;
    EXPECT_EQ(request.body().size(), 200u * 1024) << target;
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
  EXPECT_EQ(request.header("user-agent"), "Handheld/1");
  EXPECT_EQ(request.header("soapaction"), "\"urn:x#Op\"");
  EXPECT_EQ(request.header("Missing"), "");
  EXPECT_EQ(request.remoteAddress, "127.0.0.1");
  EXPECT_EQ(request.scriptName, "");
}

TEST(WebRequest, QueryFieldsComeFromAFormBodyAndTheQueryString) {
  struct Case {
    const char* contentType;
    const char* body;
    const char* target;
    FieldList fields;
  };
  const FieldList formFields{{"a b", "c&d"}, {"flag", ""}};
  const FieldList targetFields{{"intf", "IVantelWebService"}, {"types", "1"}};
  auto both = [&] {
    FieldList all = formFields;
    all.insert(all.end(), targetFields.begin(), targetFields.end());
    return all;
  }();
  const char* target = "/p?intf=IVantel%57ebService&types=1";
  const char* form = "a+b=c%26d&&flag";
  const Case cases[] = {
      {"application/x-www-form-urlencoded", form, target, both},
      {"Application/X-WWW-Form-URLEncoded; charset=UTF-8", form, target, both},
      {"application/x-www-form-urlencoded;charset=utf-8", form, "/p", formFields},
      {"application/x-www-form-urlencoded", "", target, targetFields},
      // Any other body is not read as fields; the query string of the target always is.
      {"text/xml; charset=utf-8", form, target, targetFields},
      {"", form, target, targetFields},
      {"text/plain; x=application/x-www-form-urlencoded", form, target, targetFields},
      {"application/x-www-form-urlencodedx", form, target, targetFields},
      {"multipart/form-data; boundary=b", form, "/p", {}},
      {"text/xml", "", "/p?", {}},
  };
  for (const auto& c : cases) {
    HeaderList headers;
    if (*c.contentType) headers.emplace_back("Content-Type", c.contentType);
    WebRequest request = makeWebRequest(received("POST", c.target, c.body, headers));
    EXPECT_EQ(request.queryFields(), c.fields) << c.contentType << " " << c.body << " " << c.target;
  }
  WebRequest request = makeWebRequest(
      received("POST", target, form, {{"content-type", "application/x-www-form-urlencoded"}}));
  EXPECT_EQ(request.queryField("INTF"), "IVantelWebService");
  EXPECT_EQ(request.queryField("A B"), "c&d");
  EXPECT_EQ(request.queryField("missing"), "");
}

TEST(WebRequest, ALargeNonFormBodyGivesNoFields) {
  // A body of nothing but empty fields: read as a form it would be one field per two bytes.
  std::string body;
  for (int i = 0; i < 64 * 1024; ++i) body += "&=";
  WebRequest soap = makeWebRequest(
      received("POST", "/soap/IVantelWebService?intf=x", body, {{"Content-Type", "text/xml; charset=utf-8"}}));
  EXPECT_EQ(soap.queryFields(), (FieldList{{"intf", "x"}}));
  EXPECT_EQ(soap.body().size(), body.size());

  WebRequest form = makeWebRequest(
      received("POST", "/", body, {{"Content-Type", "application/x-www-form-urlencoded"}}));
  EXPECT_EQ(form.queryFields().size(), 64u * 1024);
}

}  // namespace
}  // namespace vantel::http
