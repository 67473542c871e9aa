/*
 * Makes and removes temporary folders for tests and writes files byte for byte. Data-link text is
 * encoded in memory by dataLinkBytes, so writeFile needs to know nothing of encodings.
 */
#include "tests/support/test_folder.h"

#include <fstream>
#include <random>
#include <stdexcept>

#include "base/text_encoding.h"

namespace vantel::test {

TempFolder::TempFolder() {
  // A new folder of a random name: creating it fails when the name is taken, so it is ours alone.
  std::random_device seed;
  std::mt19937_64 random(seed());
  const std::filesystem::path parent = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = parent / ("vantel-test-" + std::to_string(random() % 1000000000000ULL));
    std::error_code ec;
    // A folder that already exists gives false without an error, so true means that this call made
    // it.
    if (std::filesystem::create_directory(candidate, ec)) {
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, ec);
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // Puts the owner's rights back in case a test took them away, so that remove_all can empty the
  // folder; the error code keeps the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string dataLinkBytes(const std::string& initString, bool utf16) {
  std::string text = "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n" + initString + "\r\n";
  if (!utf16) return text;
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : utf8ToUtf16(text)) {
    // Low byte first, as the mark FF FE announces: 'A' (0x0041) becomes 41 00.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + utf8OfPath(file));
}

}  // namespace vantel::test
