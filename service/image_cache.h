// The Base64 text of an image file, kept between calls while the file stays the same. A file
// counts as the same while its device, inode, size, modification and change times are; any write,
// replacement, rename over it or change of its permissions reads it afresh (so an image that became
// unreadable raises as before). Files are read whole with FileToByteArray.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vantel {

// The Base64 text of the file, "" for an empty file; nothing when no file of that name exists.
// Throws InOutError when it exists but cannot be read.
std::optional<std::string> imageFileAsBase64(const std::filesystem::path& file);

}  // namespace vantel
