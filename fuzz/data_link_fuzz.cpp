// Fuzzes the data-link file: its text forms, the initialisation string and the mapping onto an ODBC
// connection. Whatever the bytes, the answer is a connection string or a DataLinkError, and a
// password never shows in an error's text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "database/data_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantel;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto init = initStringOfDataLink(bytes);
  if (!init) return 0;
  auto properties = parseInitString(*init);
  try {
    odbcTargetFor(properties, "/srv/vantel", {"FreeTDS", "SQLite3", "ODBC Driver 18 for SQL Server"});
  } catch (const DataLinkError& e) {
    // The provider is the only outside text an error may repeat.
    const std::string& password = properties["password"];
    const std::string& provider = properties["provider"];
    if (password.size() >= 4 && std::string_view(e.what()).find(password) != std::string_view::npos &&
        provider.find(password) == std::string::npos) {
      std::abort();
    }
  }
  return 0;
}
