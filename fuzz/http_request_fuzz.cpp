// Fuzzes the HTTP request reader: the input arrives in pieces of sizes the input itself chooses,
// then the peer closes; a complete request is turned into a web request. The same input read in one
// piece must give the same result, and what is taken stays within the limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "web/http/limits.h"
#include "web/http/request_reader.h"
#include "web/http/web_request.h"

namespace {

using vantel::http::RequestReader;

RequestReader read(std::string_view bytes, std::size_t piece) {
  RequestReader reader;
  while (!bytes.empty() && reader.status() == RequestReader::Status::NeedMore) {
    std::size_t n = std::min(piece, bytes.size());
    reader.feed(bytes.substr(0, n));
    reader.takeContinueRequest();
    bytes.remove_prefix(n);
  }
  if (reader.status() == RequestReader::Status::NeedMore) reader.finish();
  return reader;
}

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantel::http;
  if (size == 0) return 0;
  std::size_t piece = 1 + data[0] % 64;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  RequestReader reader = read(bytes, piece);
  RequestReader whole = read(bytes, bytes.size() + 1);
  check(reader.status() == whole.status());
  if (reader.status() == RequestReader::Status::Complete) {
    const ReceivedRequest& a = reader.request();
    const ReceivedRequest& b = whole.request();
    check(a.method == b.method && a.target == b.target && a.protocolVersion == b.protocolVersion &&
          a.headers == b.headers && a.body == b.body);
    check(a.body.size() <= kMaxBodyBytes);
    WebRequest request = makeWebRequest(std::move(reader.request()));
    (void)request.queryField("a");
    check(request.body().size() <= kMaxBodyBytes);
  }
  return 0;
}
