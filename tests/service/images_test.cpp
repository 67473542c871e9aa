// GetLogo, GetBanner and FileToByteArray with files of chosen sizes and contents.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/application_folder.h"
#include "service/ByteUtils.h"
#include "service/VantelSOAPDataModule.h"
#include "service/base64.h"
#include "tests/support/test_folder.h"

namespace vantel {
namespace {

// Writes image files into a temporary application folder and checks the Base64 text that GetLogo
// and GetBanner make of them. The small decoder here is separate from the service's encoder, so an
// encoding mistake is not cancelled by a matching one in the decoding. The tests cover the choice
// between jpg and png, the exact bytes, changes between two calls and a file that cannot be
// opened.
std::string base64Decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    buffer = (buffer << 6) | static_cast<unsigned>(alphabet.find(c));
    bits += 6;
    // Six bits come in per character and a byte leaves once eight are held. "TQ==" brings 12 bits:
    // the first eight are M, and the four left over are padding that is dropped.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

class Images : public ::testing::Test {
 protected:
  void SetUp() override { setApplicationFolder(folder.path()); }
  // The application folder is set outside this object, so it is cleared before the temporary
  // folder member is destroyed.
  void TearDown() override { setApplicationFolder({}); }
  test::TempFolder folder;
  TVantelSOAPDataModule service;
};

// The files appear one by one, so each answer shows the choice at that moment: nothing, then the
// png, then the jpg in its place.
TEST_F(Images, PrefersJpgThenPngAndSendsNothingWithoutAFile) {
  EXPECT_EQ(service.GetLogo(), "");
  EXPECT_EQ(service.GetBanner(), "");
  test::writeFile(folder / "logotipo.png", "png");
  test::writeFile(folder / "banner.png", "banner");
  EXPECT_EQ(service.GetLogo(), "cG5n");
  EXPECT_EQ(service.GetBanner(), "YmFubmVy");
  test::writeFile(folder / "logotipo.jpg", "jpg");
  EXPECT_EQ(service.GetLogo(), "anBn");
  // An empty jpg is not passed over in favour of the png.
  test::writeFile(folder / "logotipo.jpg", "");
  EXPECT_EQ(service.GetLogo(), "");
}

TEST_F(Images, RoundTripsEveryByteAndEverySize) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  struct Case {
    std::string bytes;
    const char* encoded;  // nullptr: check by decoding
  } cases[] = {
      {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {all, nullptr},
      {std::string(1024, '\xFF'), nullptr}, {std::string(2048, '\0'), nullptr}, {std::string(1025, 'x'), nullptr},
  };
  for (const auto& c : cases) {
    test::writeFile(folder / "banner.jpg", c.bytes);
    std::string encoded = service.GetBanner();
    // Every started group of three bytes takes four characters: 1 byte gives 4 and 1025 bytes give
    // 342 groups, or 1368.
    EXPECT_EQ(encoded.size(), (c.bytes.size() + 2) / 3 * 4) << c.bytes.size();
    EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
    if (c.encoded != nullptr) {
      EXPECT_EQ(encoded, c.encoded);
    }
    EXPECT_EQ(base64Decode(encoded), c.bytes) << c.bytes.size();
  }
}

TEST_F(Images, ReadOnlyFileIsSent) {
  test::writeFile(folder / "logotipo.jpg", "abc");
  // Opening the file for writing too would be refused to an ordinary user, so this checks that
  // read access is enough.
  std::filesystem::permissions(folder / "logotipo.jpg", std::filesystem::perms::owner_read);
  EXPECT_EQ(service.GetLogo(), "YWJj");
}

TEST_F(Images, ChangedFileIsReadAfresh) {
  test::writeFile(folder / "banner.jpg", "one");
  EXPECT_EQ(service.GetBanner(), "b25l");
  test::writeFile(folder / "banner.jpg", "two");  // same size, same second
  EXPECT_EQ(service.GetBanner(), "dHdv");
  std::filesystem::remove(folder / "banner.jpg");
  // The png holds what the jpg held first, so this answer differs from the last one and can come
  // neither from the removed file nor from a kept copy of it.
  test::writeFile(folder / "banner.png", "one");
  EXPECT_EQ(service.GetBanner(), "b25l");
}

TEST_F(Images, UnreadableFileRaisesWithTheSystemsText) {
  test::writeFile(folder / "logotipo.jpg", "abc");
  test::writeFile(folder / "logotipo.png", "png");
  EXPECT_EQ(service.GetLogo(), "YWJj");  // read once while it could be
  std::filesystem::permissions(folder / "logotipo.jpg", std::filesystem::perms::none);
  // Opens the folder to other users, so that the refusal comes from the jpg's own permissions and
  // not from the path to it.
  std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
  // The super-user reads anything: look at the file as an ordinary user instead.
  bool dropped = geteuid() == 0;
  if (dropped) {
    ASSERT_EQ(seteuid(65534), 0);
  }
  std::string message;
  try {
    service.GetLogo();
  } catch (const InOutError& e) {
    message = e.what();
  }
  if (dropped) {
    // Rights are taken back before the message is checked, so that the rest of the process runs as
    // it did before.
    ASSERT_EQ(seteuid(0), 0);
  }
  // The readable png is not used as a substitute, the earlier successful read does not help, and
  // the message names the file without its folder.
  EXPECT_EQ(message, "Cannot open file \"logotipo.jpg\". Permission denied");
}

}  // namespace
}  // namespace vantel
