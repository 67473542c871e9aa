#include "service/ByteUtils.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "base/read_only_file.h"

namespace vantel {
namespace {

constexpr size_t kBlockSize = 1024;

// The message names the file but not its folder: it may travel to a client in a fault.
[[noreturn]] void raise(const char* what, const std::filesystem::path& file, const std::system_error& e) {
  throw InOutError(std::string(what) + " \"" + reinterpret_cast<const char*>(file.filename().u8string().c_str()) +
                   "\". " + e.code().message());
}

}  // namespace

std::vector<std::uint8_t> FileToByteArray(const std::filesystem::path& FileName) {
  std::optional<ReadOnlyFile> file;
  try {
    file.emplace(FileName);
  } catch (const std::system_error& e) {
    raise("Cannot open file", FileName, e);
  }
  try {
    std::vector<std::uint8_t> bytes(static_cast<size_t>(file->size()));
    size_t filled = 0;
    while (filled < bytes.size()) {
      size_t ask = std::min(kBlockSize, bytes.size() - filled);
      size_t got = file->read(bytes.data() + filled, ask);
      filled += got;
      if (got < ask) break;  // the end of the file
    }
    // A file that shrank while it was read gives what it held, without padding.
    bytes.resize(filled);
    return bytes;
  } catch (const std::system_error& e) {
    raise("Cannot read file", FileName, e);
  }
}

}  // namespace vantel
