// Balloons on the desktop: desktop notifications, each one replacing the balloon shown before it,
// as a tray icon has one balloon at a time.
#pragma once

#include <string>

#include "app/shell_surface.h"

typedef struct _NotifyNotification NotifyNotification;

namespace vantel {

class DesktopBalloon {
 public:
  DesktopBalloon() = default;
  ~DesktopBalloon();
  DesktopBalloon(const DesktopBalloon&) = delete;
  DesktopBalloon& operator=(const DesktopBalloon&) = delete;

  // Shows the balloon with the info or error icon; a failure to reach the notification service is
  // written to standard error, as the balloon has nowhere else to go.
  void show(const std::string& title, const std::string& text, BalloonKind kind, int timeoutMs);

 private:
  NotifyNotification* notification_ = nullptr;
};

}  // namespace vantel
