// Reading requests from raw bytes: what is taken, what is refused, and the limits.
#include <gtest/gtest.h>

#include <string>

#include "web/http/limits.h"
#include "web/http/request_reader.h"

namespace vantel::http {
namespace {

using Status = RequestReader::Status;

struct ReadCase {
  const char* name;
  std::string bytes;
  bool peerCloses;  // the peer shuts its sending side after the bytes
  Status status;
  const char* method = "";
  const char* target = "";
  const char* version = "";
  const char* body = "";
};

class ReadRequest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadRequest, TakesOrRefusesAsExpected) {
  const ReadCase& c = GetParam();
  // Whole, and one byte at a time: the split of the bytes must not matter.
  for (bool bytewise : {false, true}) {
    RequestReader reader;
    Status status = Status::NeedMore;
    if (bytewise)
      for (char ch : c.bytes) status = reader.feed(std::string_view(&ch, 1));
    else
      status = reader.feed(c.bytes);
    if (c.peerCloses) status = reader.finish();
    ASSERT_EQ(status, c.status) << (bytewise ? "byte by byte" : "whole");
    if (status != Status::Complete) continue;
    EXPECT_EQ(reader.request().method, c.method);
    EXPECT_EQ(reader.request().target, c.target);
    EXPECT_EQ(reader.request().protocolVersion, c.version);
    EXPECT_EQ(reader.request().body, c.body);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRequest,
    testing::Values(
        ReadCase{"get", "GET /a/b HTTP/1.1\r\nHost: x\r\n\r\n", false, Status::Complete, "GET", "/a/b", "HTTP/1.1"},
        ReadCase{"method_upper_cased", "get /x HTTP/1.0\r\n\r\n", false, Status::Complete, "GET", "/x", "HTTP/1.0"},
        ReadCase{"bare_lf", "HEAD /x HTTP/1.1\n\n", false, Status::Complete, "HEAD", "/x", "HTTP/1.1"},
        ReadCase{"split_at_last_blank", "GET /a b HTTP/1.1\r\n\r\n", false, Status::Complete, "GET", "/a b", "HTTP/1.1"},
        ReadCase{"no_target", "GET HTTP/1.1\r\n\r\n", false, Status::Complete, "GET", "", "HTTP/1.1"},
        ReadCase{"post_by_length", "POST /s HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloEXTRA", false, Status::Complete,
                 "POST", "/s", "HTTP/1.1", "hello"},
        ReadCase{"length_case_ignored", "POST /s HTTP/1.1\r\ncontent-length:  3 \r\n\r\nabc", false, Status::Complete,
                 "POST", "/s", "HTTP/1.1", "abc"},
        ReadCase{"get_with_length_reads_body", "GET /s HTTP/1.1\r\nContent-Length: 2\r\n\r\nab", false,
                 Status::Complete, "GET", "/s", "HTTP/1.1", "ab"},
        ReadCase{"post_until_close", "POST /s HTTP/1.1\r\n\r\nall of it", true, Status::Complete, "POST", "/s",
                 "HTTP/1.1", "all of it"},
        ReadCase{"post_bad_length_until_close", "POST /s HTTP/1.1\r\nContent-Length: -4\r\n\r\nabcdef", true,
                 Status::Complete, "POST", "/s", "HTTP/1.1", "abcdef"},
        ReadCase{"post_zero_length", "POST /s HTTP/1.1\r\nContent-Length: 0\r\n\r\n", false, Status::Complete,
                 "POST", "/s", "HTTP/1.1", ""},
        ReadCase{"post_open_body_waits", "POST /s HTTP/1.1\r\n\r\nabc", false, Status::NeedMore},
        ReadCase{"get_needs_no_body", "GET /s HTTP/1.1\r\nContent-Length: x\r\n\r\n", false, Status::Complete,
                 "GET", "/s", "HTTP/1.1"},
        ReadCase{"line_without_blank", "GET\r\n\r\n", false, Status::Refused},
        ReadCase{"empty_line", "\r\nGET / HTTP/1.1\r\n\r\n", false, Status::Refused},
        ReadCase{"put", "PUT /x HTTP/1.1\r\n", false, Status::Refused},
        ReadCase{"delete", "DELETE /x HTTP/1.1\r\n", false, Status::Refused},
        ReadCase{"options", "OPTIONS * HTTP/1.1\r\n", false, Status::Refused},
        ReadCase{"short_body_then_close", "POST /s HTTP/1.1\r\nContent-Length: 9\r\n\r\nabc", true, Status::Refused},
        ReadCase{"head_cut_short", "GET /s HTTP/1.1\r\nHost: x\r\n", true, Status::Refused}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadRequest, KeepsHeadersInOrderWithTrimmedValues) {
  RequestReader reader;
  ASSERT_EQ(reader.feed("GET / HTTP/1.1\r\nHost:  h:1 \r\nnot a header\r\nX-A:\r\nCookie: a=1\r\n\r\n"),
            Status::Complete);
  HeaderList expected{{"Host", "h:1"}, {"X-A", ""}, {"Cookie", "a=1"}};
  EXPECT_EQ(reader.request().headers, expected);
}

TEST(ReadRequest, ContentLengthMustBeAWholeNumber) {
  EXPECT_EQ(parseContentLength("0"), 0);
  EXPECT_EQ(parseContentLength(" 42 "), 42);
  EXPECT_EQ(parseContentLength("99999999999999999999999"), std::numeric_limits<long long>::max());
  for (const char* bad : {"", "-1", "+1", "1.0", "0x10", "12a", "1 2"}) EXPECT_EQ(parseContentLength(bad), -1) << bad;
}

struct LimitCase {
  const char* name;
  std::string (*bytes)();  // made when the case runs: some are megabytes long
  Status status;
};

class ReadLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(ReadLimits, RefusesOnlyWhatIsOver) {
  RequestReader reader;
  const std::string bytes = GetParam().bytes();
  std::string_view rest = bytes;
  // Fed in pieces, as a socket would deliver it.
  while (!rest.empty() && reader.status() == Status::NeedMore) {
    reader.feed(rest.substr(0, 4096));
    rest.remove_prefix(std::min<std::size_t>(4096, rest.size()));
  }
  EXPECT_EQ(reader.status(), GetParam().status);
}

std::string requestLineOf(std::size_t length) {
  std::string tail = " HTTP/1.1";
  return "GET /" + std::string(length - 5 - tail.size(), 'a') + tail;
}

// Header lines with their CR LF adding up to `bytes`, the closing empty line included.
std::string headersOf(std::size_t bytes) {
  std::string headers;
  bytes -= 2;
  while (bytes > 0) {
    std::size_t line = std::min<std::size_t>(bytes, 1000);
    headers += "X: " + std::string(line - 5, 'v') + "\r\n";
    bytes -= line;
  }
  return headers + "\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLimits,
    testing::Values(
        LimitCase{"request_line_at_limit", [] { return requestLineOf(kMaxRequestLineBytes) + "\r\n\r\n"; },
                  Status::Complete},
        LimitCase{"request_line_over", [] { return requestLineOf(kMaxRequestLineBytes + 1) + "\r\n\r\n"; },
                  Status::Refused},
        LimitCase{"request_line_over_without_end", [] { return requestLineOf(kMaxRequestLineBytes + 100); },
                  Status::Refused},
        LimitCase{"headers_at_limit", [] { return "GET / HTTP/1.1\r\n" + headersOf(kMaxHeaderBytes); },
                  Status::Complete},
        LimitCase{"headers_over", [] { return "GET / HTTP/1.1\r\n" + headersOf(kMaxHeaderBytes + 1); },
                  Status::Refused},
        LimitCase{"length_over",
                  [] {
                    return "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(kMaxBodyBytes + 1) + "\r\n\r\n";
                  },
                  Status::Refused},
        LimitCase{"length_at_limit",
                  [] {
                    return "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(kMaxBodyBytes) + "\r\n\r\n" +
                           std::string(kMaxBodyBytes, 'b');
                  },
                  Status::Complete},
        LimitCase{"open_body_over",
                  [] { return "POST / HTTP/1.1\r\n\r\n" + std::string(kMaxBodyBytes + 1, 'b'); },
                  Status::Refused}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadRequest, AsksForContinueOnlyWhileABodyIsToCome) {
  struct Case {
    std::string bytes;
    bool wanted;
  };
  const Case cases[] = {
      {"POST /s HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n", true},
      {"POST /s HTTP/1.1\r\nexpect: 100-Continue\r\n\r\n", true},  // body up to the close
      {"POST /s HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\nabc", false},  // body came along
      {"POST /s HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 0\r\n\r\n", false},
      {"GET /s HTTP/1.1\r\nExpect: 100-continue\r\n\r\n", false},
      {"POST /s HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n", false},
      {"POST /s HTTP/1.1\r\nContent-Length: 3\r\n\r\n", false},
  };
  for (const auto& c : cases) {
    RequestReader reader;
    reader.feed(c.bytes);
    EXPECT_EQ(reader.takeContinueRequest(), c.wanted) << c.bytes;
    EXPECT_FALSE(reader.takeContinueRequest()) << "asked twice: " << c.bytes;
  }
}

}  // namespace
}  // namespace vantel::http
