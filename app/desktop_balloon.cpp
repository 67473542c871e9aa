// Balloons as desktop notifications (libnotify), with the texts cut as the tray shows them.
#include "app/desktop_balloon.h"

#include <libnotify/notify.h>

#include <cstring>
#include <iostream>
#include <memory>

#include "app/shown_text_limits.h"
#include "base/ascii_text.h"

namespace vantel {

namespace {

// Servers that read markup in the body would take "<" and "&" as tags and entities.
bool serverReadsMarkup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* cap = caps; cap; cap = cap->next) markup = markup || std::strcmp(static_cast<const char*>(cap->data), "body-markup") == 0;
  // The caller owns both the list and its strings, so both are freed.
  g_list_free_full(caps, g_free);
  return markup;
}

std::string bodyText(const std::string& text) {
  if (!serverReadsMarkup()) return text;
  // GLib allocates the escaped text, so g_free must release it; the return copies it first. "A &
  // B" becomes "A &amp; B".
  std::unique_ptr<gchar, decltype(&g_free)> escaped(g_markup_escape_text(text.c_str(), -1), g_free);
  return escaped.get();
}

}  // namespace

DesktopBalloon::~DesktopBalloon() {
  if (notification_) g_object_unref(notification_);
}

void DesktopBalloon::show(const std::string& title, const std::string& text, BalloonKind kind, int timeoutMs) {
  std::string shownTitle(firstCharacters(title, kBalloonTitleShownChars));
  // Cut before escaping, so the limit counts characters as shown and cannot split an entity in
  // two.
  std::string body = bodyText(std::string(firstCharacters(text, kBalloonTextShownChars)));
  const char* icon = kind == BalloonKind::Error ? "dialog-error" : "dialog-information";
  // Updating the same notification object is what makes a new balloon replace the last one; the
  // object is kept until the destructor releases it.
  if (notification_)
    notify_notification_update(notification_, shownTitle.c_str(), body.c_str(), icon);
  else
    notification_ = notify_notification_new(shownTitle.c_str(), body.c_str(), icon);
  notify_notification_set_timeout(notification_, timeoutMs);
  GError* error = nullptr;
  if (!notify_notification_show(notification_, &error)) {
    // The call can fail without setting an error, hence the fallback text; g_clear_error accepts a
    // null error.
    std::cerr << "VantelWebService: balloon not shown: " << (error ? error->message : "no notification service") << std::endl;
    g_clear_error(&error);
  }
}

}  // namespace vantel
