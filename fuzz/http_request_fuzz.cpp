// Fuzzes the HTTP request reader: the input arrives in pieces of sizes the input itself chooses,
// then the peer closes; a complete request is turned into a web request.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "web/http/request_reader.h"
#include "web/http/web_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantel::http;
  if (size == 0) return 0;
  std::size_t piece = 1 + data[0] % 64;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  RequestReader reader;
  while (!bytes.empty() && reader.status() == RequestReader::Status::NeedMore) {
    std::size_t n = std::min(piece, bytes.size());
    reader.feed(bytes.substr(0, n));
    reader.takeContinueRequest();
    bytes.remove_prefix(n);
  }
  if (reader.status() == RequestReader::Status::NeedMore) reader.finish();
  if (reader.status() == RequestReader::Status::Complete) {
    WebRequest request = makeWebRequest(std::move(reader.request()));
    (void)request.queryField("a");
  }
  return 0;
}
