// Reading requests from raw bytes: what is taken, what is refused, and the limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "web/http/limits.h"
#include "web/http/request_reader.h"

namespace vantel::http {
namespace {

using Status = RequestReader::Status;

// Drives RequestReader with raw bytes and compares the status, the parsed request or the refusal
// answer with a table. ReadCase rows go through one parameterised test that replays the bytes in
// many splits; LimitCase rows go through a second one that feeds large inputs in blocks. Small
// builder functions make the chunked bodies and the inputs sized to land exactly on a limit or one
// past it. A reader serves one request: feed is called until the bytes run out, then finish if the
// peer closes, and only then are the results read.
struct ReadCase {
  const char* name;
  std::string bytes;
  bool peerCloses;  // the peer shuts its sending side after the bytes
  Status status;
  // The four expected texts are compared only when the status is Complete, so cases that wait or
  // are refused can leave them empty.
  const char* method = "";
  const char* target = "";
  const char* version = "";
  const char* body = "";
  int answer = 0;  // for a refused request: the status it is answered with, 0 for none
};

// Fills the four request texts with empty strings so that the answer lands in the last field. An
// answer of 0 stands for a connection that gets no reply, as when the peer closes in the middle of
// a body.
ReadCase refused(const char* name, std::string bytes, int answer, bool peerCloses = false) {
  return ReadCase{name, std::move(bytes), peerCloses, Status::Refused, "", "", "", "", answer};
}

// Holds no state of its own. The lists named Cases and Chunked both instantiate it, and their
// prefixes keep the generated test names apart. The plain TESTs further down share the name but do
// not use this class.
class ReadRequest : public testing::TestWithParam<ReadCase> {};

// The pieces a connection might deliver the bytes in: whole, one byte at a time, and cut in two at
// every place.
std::vector<std::vector<std::string_view>> splitsOf(std::string_view bytes) {
  // Entry 0 is the whole input and entry 1 starts empty, to be filled with single bytes. The
  // pieces are views into the caller's bytes, which must outlive the result.
  std::vector<std::vector<std::string_view>> splits{{bytes}, {}};
  for (std::size_t i = 0; i < bytes.size(); ++i) splits[1].push_back(bytes.substr(i, 1));
  // The cut runs from 1 to size - 1, so neither half is empty. An input of 4 bytes gives 5 splits
  // in all: whole, byte by byte, and cuts after 1, 2 and 3.
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) splits.push_back({bytes.substr(0, cut), bytes.substr(cut)});
  return splits;
}

TEST_P(ReadRequest, TakesOrRefusesAsExpected) {
  const ReadCase& c = GetParam();
  // The split of the bytes must not matter.
  for (const auto& pieces : splitsOf(c.bytes)) {
    // Names the split in a failure message, told apart by the number of pieces.
    const std::string how = pieces.size() == 1   ? "whole"
                            : pieces.size() == 2 ? "cut after " + std::to_string(pieces[0].size())
                                                 : "byte by byte";
    // Each split needs a new reader, because parsing state and the final status stay in the
    // object.
    RequestReader reader;
    Status status = Status::NeedMore;
    // Pieces are fed even after the request is complete or refused, so the status has to hold.
    // With "helloEXTRA" and a length of 5, fed byte by byte, the reader is done at the "o" and
    // must still say Complete after the five bytes that follow.
    for (std::string_view piece : pieces) status = reader.feed(piece);
    // finish replaces the status of the last feed. It completes a body that runs up to the close,
    // refuses one that is cut short, and must leave an earlier refusal with its answer as it was.
    if (c.peerCloses) status = reader.finish();
    // ASSERT leaves the test at the first split that differs, since the checks below would have
    // nothing valid to compare.
    ASSERT_EQ(status, c.status) << how;
    if (status == Status::Refused) {
      EXPECT_EQ(reader.refusalStatus(), c.answer) << how;
    }
    if (status != Status::Complete) continue;
    EXPECT_EQ(reader.request().method, c.method) << how;
    EXPECT_EQ(reader.request().target, c.target) << how;
    EXPECT_EQ(reader.request().protocolVersion, c.version) << how;
    EXPECT_EQ(reader.request().body, c.body) << how;
  }
}

// The request line is split at its first and last blank, so "GET /a b HTTP/1.1" keeps "/a b" as
// its target, and "GET HTTP/1.1" has an empty one. PUT, DELETE and OPTIONS are refused on the
// request line alone, as those inputs end before any header. The NUL case passes its length of 29
// because a string built from the literal alone would stop at the NUL. Repeated lengths are
// compared as numbers, which makes "3" and "003" agree.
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
        // A Content-Length that is not a whole number, nor a version this server speaks, nor a
        // control character in a header line: malformed, never guessed at.
        refused("bad_length_negative", "POST /s HTTP/1.1\r\nContent-Length: -4\r\n\r\nabcdef", 400, true),
        refused("bad_length_signed", "POST /s HTTP/1.1\r\nContent-Length: +5\r\n\r\nhello", 400),
        refused("bad_length_hex", "POST /s HTTP/1.1\r\nContent-Length: 0x5\r\n\r\nhello", 400),
        refused("bad_length_two_numbers", "POST /s HTTP/1.1\r\nContent-Length: 5 5\r\n\r\nhello", 400),
        refused("bad_length_empty", "POST /s HTTP/1.1\r\nContent-Length:\r\n\r\nhello", 400),
        refused("version_unknown", "GET / FOO\r\n\r\n", 400),
        refused("version_2", "GET / HTTP/2.0\r\n\r\n", 400),
        refused("version_lower_case", "GET / http/1.1\r\n\r\n", 400),
        refused("version_then_blank", "POST / HTTP/1.0 \r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400),
        refused("bare_cr_in_header", "GET / HTTP/1.1\r\nX-A: 1\rX-B: 2\r\n\r\n", 400),
        refused("nul_in_header", std::string("GET / HTTP/1.1\r\nX-A: 1\0 2\r\n\r\n", 29), 400),
        ReadCase{"post_zero_length", "POST /s HTTP/1.1\r\nContent-Length: 0\r\n\r\n", false, Status::Complete,
                 "POST", "/s", "HTTP/1.1", ""},
        ReadCase{"post_open_body_waits", "POST /s HTTP/1.1\r\n\r\nabc", false, Status::NeedMore},
        refused("get_with_bad_length", "GET /s HTTP/1.1\r\nContent-Length: x\r\n\r\n", 400),
        refused("line_without_blank", "GET\r\n\r\n", 400),
        refused("empty_line", "\r\nGET / HTTP/1.1\r\n\r\n", 400),
        refused("put", "PUT /x HTTP/1.1\r\n", 0),
        refused("delete", "DELETE /x HTTP/1.1\r\n", 0),
        refused("options", "OPTIONS * HTTP/1.1\r\n", 0),
        refused("short_body_then_close", "POST /s HTTP/1.1\r\nContent-Length: 9\r\n\r\nabc", 0, true),
        refused("head_cut_short", "GET /s HTTP/1.1\r\nHost: x\r\n", 0, true),
        // Header lines that readers in front of the server could take differently.
        refused("folded_header_line", "POST /s HTTP/1.1\r\nX-A: 1\r\n Transfer-Encoding: chunked\r\n\r\n", 400),
        refused("tab_folded_header_line", "GET /s HTTP/1.1\r\nX-A: 1\r\n\tmore\r\n\r\n", 400),
        refused("blank_before_colon", "POST /s HTTP/1.1\r\nTransfer-Encoding : chunked\r\n\r\n", 400),
        // Content-Length given more than once: equal values count as one, any disagreement is refused.
        ReadCase{"length_list_of_equal_values", "POST /s HTTP/1.1\r\nContent-Length: 3, 3\r\n\r\nabcdef", false,
                 Status::Complete, "POST", "/s", "HTTP/1.1", "abc"},
        ReadCase{"length_repeated_equal", "POST /s HTTP/1.1\r\nContent-Length: 3\r\ncontent-length: 003\r\n\r\nabc",
                 false, Status::Complete, "POST", "/s", "HTTP/1.1", "abc"},
        refused("length_list_differs", "POST /s HTTP/1.1\r\nContent-Length: 3, 4\r\n\r\nabcd", 400),
        refused("length_repeated_differs", "POST /s HTTP/1.1\r\nContent-Length: 4\r\nContent-Length: 3\r\n\r\nabcd", 400),
        refused("length_list_with_bad_value", "POST /s HTTP/1.1\r\nContent-Length: 3, x\r\n\r\nabc", 400),
        refused("length_list_with_empty_value", "POST /s HTTP/1.1\r\nContent-Length: 3,\r\n\r\nabc", 400),
        refused("get_with_repeated_bad_length", "GET /s HTTP/1.1\r\nContent-Length: x\r\nContent-Length: y\r\n\r\n", 400)),
    [](const auto& info) { return std::string(info.param.name); });

// Adds nothing to the encoded body: the caller writes the size lines, the last chunk and the final
// empty line, or leaves them out to test that. Extra headers go in front of Transfer-Encoding, and
// each must bring its own CR LF.
std::string chunkedPost(std::string_view encodedBody, std::string_view extraHeaders = "") {
  return "POST /s HTTP/1.1\r\nHost: x\r\n" + std::string(extraHeaders) + "Transfer-Encoding: chunked\r\n\r\n" +
         std::string(encodedBody);
}

// For encodings that decode without the peer closing: the last chunk and the empty line after the
// trailers must be enough to end the request.
ReadCase chunked(const char* name, std::string_view encodedBody, const char* body) {
  return ReadCase{name, chunkedPost(encodedBody), false, Status::Complete, "POST", "/s", "HTTP/1.1", body};
}

// Broken framing is answered with 400 by default. Cases where the peer closes too early pass 0 and
// true instead, because there is nobody left to answer.
ReadCase refusedChunked(const char* name, std::string_view encodedBody, int answer = 400, bool peerCloses = false) {
  return refused(name, chunkedPost(encodedBody), answer, peerCloses);
}

// Sizes are hexadecimal: "A" announces the ten digits and "b" the eleven letters that follow. Data
// is taken by count and not by looking for line ends, so a chunk of 4 may consist of two CR LF
// pairs. After the data a line end is due: with size 3 and "hello", the reader has "hel" and meets
// an "l", which is a 400. A Content-Length among the trailers has no effect on the body, whereas
// one among the headers next to Transfer-Encoding is refused.
INSTANTIATE_TEST_SUITE_P(
    Chunked, ReadRequest,
    testing::Values(
        chunked("one_chunk", "5\r\nhello\r\n0\r\n\r\n", "hello"),
        chunked("many_chunks", "1\r\na\r\n2\r\nbc\r\n3\r\ndef\r\n0\r\n\r\n", "abcdef"),
        chunked("hex_sizes_in_either_case", "A\r\n0123456789\r\nb\r\nabcdefghijk\r\n0\r\n\r\n",
                "0123456789abcdefghijk"),
        chunked("leading_zeros", "0005\r\nhello\r\n000\r\n\r\n", "hello"),
        chunked("extensions", "5;name=value\r\nhello\r\n3 ; a=\"b;c\" ;d\r\nabc\r\n0;last\r\n\r\n", "helloabc"),
        chunked("trailers", "5\r\nhello\r\n0\r\nX-Checksum: 1\r\nContent-Length: 99\r\n\r\n", "hello"),
        chunked("zero_length_body", "0\r\n\r\n", ""),
        chunked("bare_lf", "5\nhello\n0\nX: 1\n\n", "hello"),
        chunked("line_ends_mixed", "5\r\nhello\n0\n\r\n", "hello"),
        chunked("data_holds_line_ends", "4\r\n\r\n\r\n\r\n0\r\n\r\n", "\r\n\r\n"),
        chunked("blank_after_size", "5 \r\nhello\r\n0\r\n\r\n", "hello"),
        chunked("bytes_after_the_request_ignored", "2\r\nab\r\n0\r\n\r\n5\r\nextra", "ab"),
        ReadCase{"coding_case_ignored", "POST /s HTTP/1.1\r\ntransfer-encoding:  Chunked \r\n\r\n2\r\nab\r\n0\r\n\r\n",
                 false, Status::Complete, "POST", "/s", "HTTP/1.1", "ab"},
        ReadCase{"get_with_chunked_body", "GET /s HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
                 false, Status::Complete, "GET", "/s", "HTTP/1.1", "ab"},
        // Framing that is wrong or incomplete.
        refusedChunked("no_size", "\r\nhello\r\n0\r\n\r\n"),
        refusedChunked("extension_without_size", ";a=1\r\nhello\r\n0\r\n\r\n"),
        refusedChunked("size_not_hex", "g\r\nhello\r\n0\r\n\r\n"),
        refusedChunked("size_with_0x", "0x5\r\nhello\r\n0\r\n\r\n"),
        refusedChunked("size_signed", "+5\r\nhello\r\n0\r\n\r\n"),
        refusedChunked("blank_before_size", " 5\r\nhello\r\n0\r\n\r\n"),
        refusedChunked("junk_after_size", "5 x\r\nhello\r\n0\r\n\r\n"),
        refusedChunked("cr_inside_size_line", "5\r;a\r\nhello\r\n0\r\n\r\n"),
        refusedChunked("control_byte_in_extension", "5;a\x01\r\nhello\r\n0\r\n\r\n"),
        refusedChunked("data_longer_than_size", "3\r\nhello\r\n0\r\n\r\n"),
        refusedChunked("data_without_line_end", "5\r\nhello0\r\n\r\n"),
        refusedChunked("data_then_bare_cr", "5\r\nhello\r0\r\n\r\n"),
        refusedChunked("closed_in_data", "5\r\nhel", 0, true),
        refusedChunked("closed_before_last_chunk", "5\r\nhello\r\n", 0, true),
        refusedChunked("closed_in_trailers", "5\r\nhello\r\n0\r\nX: 1\r\n", 0, true),
        refusedChunked("closed_without_final_line_end", "0\r\n", 0, true),
        // Bodies that a peer in front of the server could frame differently.
        refused("chunked_and_length", chunkedPost("5\r\nhello\r\n0\r\n\r\n", "Content-Length: 5\r\n"), 400),
        refused("length_and_chunked", "POST /s HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400),
        refused("chunked_and_bad_length", "POST /s HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: x\r\n\r\n0\r\n\r\n", 400),
        refused("chunked_twice_in_a_list", "POST /s HTTP/1.1\r\nTransfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n", 400),
        refused("chunked_in_two_headers", "POST /s HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400),
        refused("gzip_then_chunked", "POST /s HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 400),
        refused("chunked_with_parameter", "POST /s HTTP/1.1\r\nTransfer-Encoding: chunked;q=1\r\n\r\n0\r\n\r\n", 400),
        refused("identity", "POST /s HTTP/1.1\r\nTransfer-Encoding: identity\r\n\r\nabc", 400, true),
        refused("empty_coding", "POST /s HTTP/1.1\r\nTransfer-Encoding:\r\n\r\nabc", 400, true),
        refused("chunked_from_http_1_0", "POST /s HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400)),
    [](const auto& info) { return std::string(info.param.name); });

// A header line is cut at its first colon, so the value "h:1" keeps its own. A line with no colon
// is dropped without refusing the request, while a name with an empty value is kept.
TEST(ReadRequest, KeepsHeadersInOrderWithTrimmedValues) {
  RequestReader reader;
  ASSERT_EQ(reader.feed("GET / HTTP/1.1\r\nHost:  h:1 \r\nnot a header\r\nX-A:\r\nCookie: a=1\r\n\r\n"),
            Status::Complete);
  HeaderList expected{{"Host", "h:1"}, {"X-A", ""}, {"Cookie", "a=1"}};
  EXPECT_EQ(reader.request().headers, expected);
}

// Returns -1 for anything that is not plain digits, with blanks allowed around the number but not
// inside it. A number too big for long long is held at the maximum instead of wrapping, so a
// comparison with a body limit still finds it too large.
TEST(ReadRequest, ContentLengthMustBeAWholeNumber) {
  EXPECT_EQ(parseContentLength("0"), 0);
  EXPECT_EQ(parseContentLength(" 42 "), 42);
  EXPECT_EQ(parseContentLength("99999999999999999999999"), std::numeric_limits<long long>::max());
  for (const char* bad : {"", "-1", "+1", "1.0", "0x10", "12a", "1 2"}) EXPECT_EQ(parseContentLength(bad), -1) << bad;
}

// bytes is a plain function pointer, so the lambdas in the list below cannot capture anything and
// build their input from constants and the helper functions.
struct LimitCase {
  const char* name;
  std::string (*bytes)();  // made when the case runs: some are megabytes long
  Status status;
  int answer = 0;  // for a refused request: the status it is answered with
};

class ReadLimits : public testing::TestWithParam<LimitCase> {};

// Feeding stops as soon as the status leaves NeedMore, so what is checked is the first verdict,
// and bytes after it never reach the reader. An input that ends while the reader still waits fails
// the status check, since each case expects Complete or Refused.
TEST_P(ReadLimits, RefusesOnlyWhatIsOver) {
  RequestReader reader;
  const std::string bytes = GetParam().bytes();
  // The view points into the string above, which therefore has to be a named local and not a
  // temporary.
  std::string_view rest = bytes;
  // Fed in pieces, as a socket would deliver it.
  while (!rest.empty() && reader.status() == Status::NeedMore) {
    reader.feed(rest.substr(0, 4096));
    // substr shortens itself at the end of the view, but remove_prefix must not be given more than
    // is left, hence the min.
    rest.remove_prefix(std::min<std::size_t>(4096, rest.size()));
  }
  EXPECT_EQ(reader.status(), GetParam().status);
  if (reader.status() == Status::Refused) {
    EXPECT_EQ(reader.refusalStatus(), GetParam().answer);
  }
}

// The length leaves out the line end, which callers append. "GET /" takes 5 bytes and the tail 9,
// so a length of 20 gets 6 letters. Lengths below 14 would wrap the unsigned subtraction.
std::string requestLineOf(std::size_t length) {
  std::string tail = " HTTP/1.1";
  return "GET /" + std::string(length - 5 - tail.size(), 'a') + tail;
}

// Header lines with their CR LF adding up to `bytes`, the closing empty line included.
std::string headersOf(std::size_t bytes) {
  std::string headers;
  // Sets aside the CR LF of the closing empty line, which is appended after the loop.
  bytes -= 2;
  while (bytes > 0) {
    std::size_t line = std::min<std::size_t>(bytes, 1000);
    // "X: " and the CR LF take 5 bytes of each line. For 1502 bytes, 1500 are left after the empty
    // line, giving one line of 1000 with 995 letters and one of 500 with 495. The final line must
    // not come out at 1 to 4 bytes, or the subtraction wraps; keep that in mind when changing the
    // limits.
    headers += "X: " + std::string(line - 5, 'v') + "\r\n";
    bytes -= line;
  }
  return headers + "\r\n";
}

// `count` header lines of three bytes each, the cheapest on the wire.
std::string emptyHeaderLines(std::size_t count) {
  std::string lines;
  // A lone colon makes a header with an empty name and an empty value, which lets the line count
  // reach its limit while few bytes are used.
  for (std::size_t i = 0; i < count; ++i) lines += ":\r\n";
  return lines;
}

// Lower-case digits without a "0x" prefix, as a chunk-size line needs; the prefix would be
// refused.
std::string hex(std::size_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%zx", value);
  return text;
}

// A chunked encoding of `total` bytes in chunks of `each` bytes (the last one shorter), without the last chunk.
std::string chunks(std::size_t total, std::size_t each) {
  std::string encoded;
  // A total of 10 in chunks of 4 gives sizes 4, 4 and 2. each must not be 0, or sent would never
  // advance. Callers append the "0" chunk and the empty line themselves.
  for (std::size_t sent = 0; sent < total; sent += each) {
    std::size_t size = std::min(each, total - sent);
    encoded += hex(size) + "\r\n" + std::string(size, 'c') + "\r\n";
  }
  return encoded;
}

// A chunk-size line of `length` bytes for a chunk of one byte: the size, then an extension to fill.
std::string chunkLineOf(std::size_t length) { return "1;x=" + std::string(length - 4, 'e'); }

// Most limits are tried in pairs, exactly at the limit and one past it, so an off-by-one in either
// direction shows. The inputs named without_end never deliver a line end: the reader has to refuse
// an overlong line while still waiting for it, not buffer on. The overflowing chunk size has 42
// hex digits, more than 64 bits hold, and must count as too large (413) instead of wrapping to a
// small number. At the line limit, kMaxHeaderLines - 1 headers and the closing empty line make up
// the full count.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLimits,
    testing::Values(
        LimitCase{"request_line_at_limit", [] { return requestLineOf(kMaxRequestLineBytes) + "\r\n\r\n"; },
                  Status::Complete},
        LimitCase{"request_line_over", [] { return requestLineOf(kMaxRequestLineBytes + 1) + "\r\n\r\n"; },
                  Status::Refused, 414},
        LimitCase{"request_line_over_without_end", [] { return requestLineOf(kMaxRequestLineBytes + 100); },
                  Status::Refused, 414},
        LimitCase{"headers_at_limit", [] { return "GET / HTTP/1.1\r\n" + headersOf(kMaxHeaderBytes); },
                  Status::Complete},
        LimitCase{"headers_over", [] { return "GET / HTTP/1.1\r\n" + headersOf(kMaxHeaderBytes + 1); },
                  Status::Refused, 431},
        LimitCase{"length_over",
                  [] {
                    // Sends no body at all: the announced length is enough for the refusal, before
                    // any of the data arrives.
                    return "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(kMaxBodyBytes + 1) + "\r\n\r\n";
                  },
                  Status::Refused, 413},
        LimitCase{"length_at_limit",
                  [] {
                    // The body has to be there in full, since the case expects Complete and not
                    // just the absence of a refusal.
                    return "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(kMaxBodyBytes) + "\r\n\r\n" +
                           std::string(kMaxBodyBytes, 'b');
                  },
                  Status::Complete},
        LimitCase{"open_body_over",
                  [] { return "POST / HTTP/1.1\r\n\r\n" + std::string(kMaxBodyBytes + 1, 'b'); },
                  Status::Refused, 413},
        // No request of this service comes near a megabyte, however its body is sent.
        LimitCase{"megabyte_by_length",
                  [] { return "POST / HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n" + std::string(1 << 20, 'b'); },
                  Status::Refused, 413},
        LimitCase{"megabyte_until_close", [] { return "POST / HTTP/1.1\r\n\r\n" + std::string(1 << 20, 'b'); },
                  Status::Refused, 413},
        LimitCase{"megabyte_in_chunks", [] { return chunkedPost(chunks(1 << 20, 64 * 1024) + "0\r\n\r\n"); },
                  Status::Refused, 413},
        // Chunked bodies: the decoded bytes count against the body limit, each size line against its own.
        LimitCase{"chunked_at_limit", [] { return chunkedPost(chunks(kMaxBodyBytes, 4096) + "0\r\n\r\n"); },
                  Status::Complete},
        LimitCase{"chunked_over_by_one", [] { return chunkedPost(chunks(kMaxBodyBytes + 1, 4096) + "0\r\n\r\n"); },
                  Status::Refused, 413},
        LimitCase{"chunk_announced_over", [] { return chunkedPost(hex(kMaxBodyBytes + 1) + "\r\n"); }, Status::Refused, 413},
        LimitCase{"chunk_size_overflows", [] { return chunkedPost("1" + std::string(40, '0') + "1\r\nab\r\n0\r\n\r\n"); },
                  Status::Refused, 413},
        LimitCase{"chunk_line_at_limit",
                  [] { return chunkedPost(chunkLineOf(kMaxChunkLineBytes) + "\r\nx\r\n0\r\n\r\n"); },
                  Status::Complete},
        LimitCase{"chunk_line_over",
                  [] { return chunkedPost(chunkLineOf(kMaxChunkLineBytes + 1) + "\r\nx\r\n0\r\n\r\n"); },
                  Status::Refused, 400},
        LimitCase{"chunk_line_over_without_end", [] { return chunkedPost(chunkLineOf(kMaxChunkLineBytes + 100)); },
                  Status::Refused, 400},
        LimitCase{"header_lines_at_limit", [] { return "GET / HTTP/1.1\r\n" + emptyHeaderLines(kMaxHeaderLines - 1) + "\r\n"; },
                  Status::Complete},
        LimitCase{"header_lines_over", [] { return "GET / HTTP/1.1\r\n" + emptyHeaderLines(kMaxHeaderLines) + "\r\n"; },
                  Status::Refused, 431},
        LimitCase{"trailers_within_header_budget",
                  [] {
                    // The header line, the empty line after the headers, the trailers: all of the budget.
                    std::string coding = "Transfer-Encoding: chunked\r\n";
                    // The coding line is 28 bytes and the empty line after it 2, so the trailers
                    // get the limit less 30, their own closing empty line included. The "0" size
                    // line is not part of this budget.
                    return "POST / HTTP/1.1\r\n" + coding + "\r\n0\r\n" + headersOf(kMaxHeaderBytes - coding.size() - 2);
                  },
                  Status::Complete},
        LimitCase{"trailers_over_header_budget",
                  [] {
                    std::string coding = "Transfer-Encoding: chunked\r\n";
                    // Subtracting 1 where the case above subtracts 2 makes the trailers one byte
                    // longer, which puts the sum one past the budget.
                    return "POST / HTTP/1.1\r\n" + coding + "\r\n0\r\n" + headersOf(kMaxHeaderBytes - coding.size() - 1);
                  },
                  Status::Refused, 431}),
    [](const auto& info) { return std::string(info.param.name); });

// A client that sends "Expect: 100-continue" holds its body back until told to go on. The reader
// should ask for that only on HTTP/1.1, when the header is present and body bytes are still
// outstanding. A length of 0, a GET without a length, or a body that arrived with the headers
// leaves nothing to wait for. For chunked bodies, the one that already holds its last chunk is
// complete and does not ask.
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
      {"POST /s HTTP/1.1\r\nExpect: 100-continue\r\nTransfer-Encoding: chunked\r\n\r\n", true},
      {"POST /s HTTP/1.1\r\nExpect: 100-continue\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", false},
      {"POST /s HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", false},
  };
  for (const auto& c : cases) {
    RequestReader reader;
    // The whole input goes in with one feed, so a body sent along is already read when the
    // question is put.
    reader.feed(c.bytes);
    EXPECT_EQ(reader.takeContinueRequest(), c.wanted) << c.bytes;
    // Taking the request also clears it, so that a caller asking after each feed sends the interim
    // answer once.
    EXPECT_FALSE(reader.takeContinueRequest()) << "asked twice: " << c.bytes;
  }
}

}  // namespace
}  // namespace vantel::http
