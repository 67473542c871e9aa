#include <windows.h>

#include <algorithm>

#include "base/file_identity.h"

namespace vantel {
namespace {

// FILETIME and LARGE_INTEGER times count 100 ns since 1601.
std::int64_t nanoseconds(LARGE_INTEGER t) { return t.QuadPart * 100; }

struct Handle {
  HANDLE value;
  ~Handle() {
    if (value != INVALID_HANDLE_VALUE) CloseHandle(value);
  }
};

}  // namespace

std::optional<FileIdentity> fileIdentityOf(const std::filesystem::path& path) {
  // Opened for attributes only, sharing everything, so no other program is kept from the file; a
  // folder needs the backup-semantics flag to be opened at all.
  Handle h{CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (h.value == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandle(h.value, &info) ||
      !GetFileInformationByHandleEx(h.value, FileBasicInfo, &basic, sizeof basic)) {
    return std::nullopt;
  }
  bool directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  bool regular = !directory && GetFileType(h.value) == FILE_TYPE_DISK;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                      static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow),
                      nanoseconds(basic.LastWriteTime),
                      nanoseconds(basic.ChangeTime),
                      regular,
                      directory};
}

bool fileIdentitySettled(const FileIdentity& identity) {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  LARGE_INTEGER t;
  t.LowPart = now.dwLowDateTime;
  t.HighPart = static_cast<LONG>(now.dwHighDateTime);
  return nanoseconds(t) - std::max(identity.modifiedNs, identity.changedNs) >= 2'000'000'000;
}

}  // namespace vantel
