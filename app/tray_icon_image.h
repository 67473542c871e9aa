// The tray icon's image, drawn by the program itself at start into a private folder of its own
// (under the user's runtime directory when there is one) and removed with this object. The
// indicator names the folder as its icon theme path and the image by kTrayIconName.
#pragma once

#include <string>

namespace vantel {

inline constexpr const char* kTrayIconName = "vantel-mobile-server";

class TrayIconImage {
 public:
  // Draws the image; throws std::runtime_error when the folder or the file cannot be made.
  TrayIconImage();
  ~TrayIconImage();
  TrayIconImage(const TrayIconImage&) = delete;
  TrayIconImage& operator=(const TrayIconImage&) = delete;

  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::string file_;
};

}  // namespace vantel
