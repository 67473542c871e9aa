// The desktop surface: the indicator with its menu and title, balloons, dialogs, the status window,
// and the GTK main loop that serves the menu's commands one at a time. The icon is registered
// again with the tray's watcher whenever the tray restarts.
#include "app/desktop_surface.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <libayatana-appindicator/app-indicator.h>

#include <array>
#include <exception>
#include <functional>
#include <iostream>
#include <string_view>

#include "app/desktop_balloon.h"
#include "app/desktop_dialogs.h"
#include "app/serial_command_queue.h"
#include "app/shown_text_limits.h"
#include "app/tray_icon_image.h"
#include "base/ascii_text.h"

namespace vantel {

namespace {

constexpr const char* kIndicatorId = "vantel-mobile-server";

// The tray's registry of icons on the session bus. When the taskbar restarts, its watcher leaves the
// bus and a new one takes the name. The indicator library then registers the icon with the new one
// at once, but a watcher may own its name a moment before it answers calls: a registration sent in
// between is refused and never sent again. So whenever a watcher appears, the surface asks it for
// the icons it knows (every kWatcherCheckIntervalMs until it answers, kWatcherChecks times at most)
// and, while this program's icon is not among them, has the library register it again and looks
// once more kWatcherRecheckMs later.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr guint kWatcherCheckIntervalMs = 100;
constexpr guint kWatcherRecheckMs = 500;
constexpr int kWatcherCallTimeoutMs = 2000;
constexpr int kWatcherChecks = 300;

// The indicator library's report of a registration that a starting watcher refused. The surface
// registers the icon again itself (see above), so the report is no warning here; it is logged at
// debug level, and a registration that still fails in the end is reported by the surface.
constexpr const char* kIndicatorLogDomain = "libayatana-appindicator";
constexpr std::string_view kRefusedRegistration = "Unable to connect to the Notification Watcher";

void onIndicatorLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  if (std::string_view(message).substr(0, kRefusedRegistration.size()) == kRefusedRegistration) {
    level = G_LOG_LEVEL_DEBUG;
  }
  g_log_default_handler(domain, level, message, nullptr);
}

// While no tray is there, the indicator library shows a stand-in icon of its own, looked up in the
// default icon theme. It first looks for the icon folder among the theme's folders, and when the
// folder is not there it reads past the end of their list before adding it (a crash, or a folder
// made of whatever lies there). The folder is therefore added to the theme beforehand.
void addToIconTheme(const std::string& folder) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  gchar** folders = nullptr;
  gint count = 0;
  gtk_icon_theme_get_search_path(theme, &folders, &count);
  bool present = false;
  for (gint i = 0; i < count && !present; ++i) present = folder == folders[i];
  g_strfreev(folders);
  if (!present) gtk_icon_theme_append_search_path(theme, folder.c_str());
}

// Whether the watcher's list of icons ("<bus name>" or "<bus name>/<object path>") holds one of this
// connection.
bool listsConnection(GVariant* items, const char* uniqueName) {
  std::string_view own(uniqueName);
  GVariantIter iter;
  g_variant_iter_init(&iter, items);
  const gchar* item = nullptr;
  while (g_variant_iter_next(&iter, "&s", &item)) {
    std::string_view entry(item);
    if (entry == own || (entry.size() > own.size() && entry.substr(0, own.size()) == own && entry[own.size()] == '/')) {
      return true;
    }
  }
  return false;
}

struct MenuEntry {
  ShellCommand command;
  const char* caption;
  bool separatorAfter;
};

constexpr std::array<MenuEntry, 4> kMenu{{
    {ShellCommand::DefinirPorta, kCaptionDefinirPorta, true},
    {ShellCommand::Iniciar, kCaptionIniciar, false},
    {ShellCommand::Parar, kCaptionParar, true},
    {ShellCommand::Sair, kCaptionSair, false},
}};

// The status window: not modal, one at a time. Shown again while open, it takes the fresh text and
// comes to the front; "Fechar", Escape or the window's close box close it, and nothing else.
class StatusWindow {
 public:
  StatusWindow() = default;
  StatusWindow(const StatusWindow&) = delete;
  StatusWindow& operator=(const StatusWindow&) = delete;
  ~StatusWindow() { close(); }

  void show(const std::string& text) {
    bool made = !dialog_;
    if (made) build();
    // The label takes UTF-8 only: a stray byte shows as U+FFFD instead of losing the whole text.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    gtk_label_set_text(GTK_LABEL(label_), valid);
    g_free(valid);
    // The window's natural size for this text (the text scrolls past the bounds below): a window
    // once shown would otherwise keep its size whatever the text.
    GtkRequisition natural{};
    gtk_widget_get_preferred_size(dialog_, nullptr, &natural);
    gtk_window_resize(GTK_WINDOW(dialog_), natural.width, natural.height);
    if (made) {
      gtk_widget_show_all(dialog_);
      gtk_widget_grab_focus(close_);  // not the label: focused, it would show its text selected
    }
    gtk_window_present(GTK_WINDOW(dialog_));
  }

  void close() {
    if (dialog_) gtk_widget_destroy(dialog_);  // onDestroyed forgets it
  }

 private:
  // The text's area: at least as wide as the first, and past the others the text scrolls.
  static constexpr int kTextMinWidthPixels = 260;
  static constexpr int kTextMaxWidthPixels = 640;
  static constexpr int kTextMaxHeightPixels = 420;

  void build() {
    dialog_ = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog_), kStatusWindowTitle);
    gtk_window_set_position(GTK_WINDOW(dialog_), GTK_WIN_POS_CENTER);
    gtk_container_set_border_width(GTK_CONTAINER(dialog_), 6);
    close_ = gtk_dialog_add_button(GTK_DIALOG(dialog_), "Fechar", GTK_RESPONSE_CLOSE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_CLOSE);

    // A read-only label, its lines as the text has them, that can be selected and copied.
    label_ = gtk_label_new(nullptr);
    gtk_label_set_selectable(GTK_LABEL(label_), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label_), 0);
    gtk_label_set_yalign(GTK_LABEL(label_), 0);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scrolled), TRUE);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
    gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(scrolled), kTextMinWidthPixels);
    gtk_scrolled_window_set_max_content_width(GTK_SCROLLED_WINDOW(scrolled), kTextMaxWidthPixels);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), kTextMaxHeightPixels);
    gtk_container_add(GTK_CONTAINER(scrolled), label_);
    gtk_container_set_border_width(GTK_CONTAINER(scrolled), 6);
    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog_));
    gtk_box_pack_start(GTK_BOX(area), scrolled, TRUE, TRUE, 0);
    gtk_widget_show_all(scrolled);  // measured before the window is shown

    g_signal_connect(dialog_, "response", G_CALLBACK(onResponse), nullptr);
    g_signal_connect(dialog_, "destroy", G_CALLBACK(onDestroyed), this);
  }

  // Every answer of the window closes it: "Fechar", Escape, the close box.
  static void onResponse(GtkDialog* dialog, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

  static void onDestroyed(GtkWidget*, gpointer data) {
    auto* window = static_cast<StatusWindow*>(data);
    window->dialog_ = nullptr;
    window->label_ = nullptr;
    window->close_ = nullptr;
  }

  GtkWidget* dialog_ = nullptr;
  GtkWidget* label_ = nullptr;
  GtkWidget* close_ = nullptr;
};

void serve(ShellCommands& commands, ShellCommand command) {
  switch (command) {
    case ShellCommand::DefinirPorta: commands.DefinirPorta1Click(); break;
    case ShellCommand::Iniciar: commands.Iniciar1Click(); break;
    case ShellCommand::Parar: commands.Parar1Click(); break;
    case ShellCommand::Sair: commands.Sair1Click(); break;
  }
}

}  // namespace

struct DesktopSurface::Parts {
  // What a menu item's handler needs to know.
  struct Choice {
    Parts* parts;
    ShellCommand command;
  };

  TrayIconImage image;
  GtkWidget* menu = nullptr;
  std::array<GtkWidget*, kMenu.size()> items{};
  std::array<Choice, kMenu.size()> choices{};
  AppIndicator* indicator = nullptr;
  std::string title;
  DesktopBalloon balloon;

  SerialCommandQueue queue;
  ShellCommands* commands = nullptr;
  bool quitRequested = false;
  bool loopRunning = false;
  guint serveSource = 0;
  // The status window asked for and not shown yet; it is served after the commands waiting in line.
  bool statusWanted = false;
  StatusWindow statusWindow;

  // Following the tray's watcher (see kWatcherName).
  guint indicatorLog = 0;
  guint watcherWatch = 0;
  GDBusConnection* bus = nullptr;
  GCancellable* checking = g_cancellable_new();
  guint nextCheck = 0;
  int checksLeft = 0;

  Parts() {
    menu = gtk_menu_new();
    g_object_ref_sink(menu);
    GtkWidget* statusItem = gtk_menu_item_new_with_label(kCaptionEstado);  // always offered
    g_signal_connect(statusItem, "activate", G_CALLBACK(onStatusActivate), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), statusItem);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    for (std::size_t i = 0; i < kMenu.size(); ++i) {
      items[i] = gtk_menu_item_new_with_label(kMenu[i].caption);
      choices[i] = Choice{this, kMenu[i].command};
      g_signal_connect(items[i], "activate", G_CALLBACK(onActivate), &choices[i]);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), items[i]);
      if (kMenu[i].separatorAfter) gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    }
    gtk_widget_show_all(menu);
    indicatorLog = g_log_set_handler(kIndicatorLogDomain, G_LOG_LEVEL_WARNING, onIndicatorLog, nullptr);
    watcherWatch = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, onWatcherAppeared,
                                    onWatcherVanished, this, nullptr);
  }

  ~Parts() {
    if (serveSource) g_source_remove(serveSource);
    g_bus_unwatch_name(watcherWatch);
    stopChecking();
    g_object_unref(checking);
    if (bus) g_object_unref(bus);
    dropIndicator();
    g_log_remove_handler(kIndicatorLogDomain, indicatorLog);
    gtk_widget_destroy(menu);
    g_object_unref(menu);
  }

  void dropIndicator() {
    if (!indicator) return;
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator);
    indicator = nullptr;
  }

  static void onWatcherAppeared(GDBusConnection* connection, const gchar*, const gchar*, gpointer data) {
    auto* parts = static_cast<Parts*>(data);
    if (!parts->bus) parts->bus = G_DBUS_CONNECTION(g_object_ref(connection));
    parts->stopChecking();
    parts->checksLeft = kWatcherChecks;
    parts->nextCheck = g_timeout_add(kWatcherCheckIntervalMs, checkAgain, parts);
  }

  static void onWatcherVanished(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<Parts*>(data)->stopChecking();
  }

  // One question to the watcher in flight. Its answer is dropped once the question was cancelled
  // (the watcher went away, or the surface is being destroyed); only then is `parts` not to be used.
  struct WatcherQuestion {
    Parts* parts;
    GCancellable* cancellable;
  };

  void checkRegistration() {
    auto* question = new WatcherQuestion{this, G_CANCELLABLE(g_object_ref(checking))};
    g_dbus_connection_call(bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kWatcherName, "RegisteredStatusNotifierItems"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, kWatcherCallTimeoutMs, checking, onWatcherAnswer, question);
  }

  static void onWatcherAnswer(GObject* source, GAsyncResult* result, gpointer data) {
    auto* question = static_cast<WatcherQuestion*>(data);
    Parts* parts = question->parts;
    bool cancelled = g_cancellable_is_cancelled(question->cancellable);
    g_object_unref(question->cancellable);
    delete question;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (error) g_error_free(error);
    if (cancelled) {
      if (reply) g_variant_unref(reply);
      return;
    }
    bool answered = reply != nullptr;
    bool listed = false;
    if (answered) {
      GVariant* items = nullptr;
      g_variant_get(reply, "(v)", &items);
      const gchar* own = g_dbus_connection_get_unique_name(parts->bus);
      listed = own && g_variant_is_of_type(items, G_VARIANT_TYPE_STRING_ARRAY) && listsConnection(items, own);
      g_variant_unref(items);
      g_variant_unref(reply);
    }
    // No answer: the watcher is still starting (the library's own registration is then refused, or
    // still on its way). An answer without this icon: the library is asked to register it again.
    if (listed || !parts->indicator) return;
    if (--parts->checksLeft <= 0) {
      std::cerr << "VantelWebService: the tray did not take the icon back" << std::endl;
      return;
    }
    guint wait = kWatcherCheckIntervalMs;
    if (answered) {
      app_indicator_set_menu(parts->indicator, GTK_MENU(parts->menu));  // registers with the watcher
      wait = kWatcherRecheckMs;
    }
    parts->nextCheck = g_timeout_add(wait, checkAgain, parts);
  }

  static gboolean checkAgain(gpointer data) {
    auto* parts = static_cast<Parts*>(data);
    parts->nextCheck = 0;
    parts->checkRegistration();
    return G_SOURCE_REMOVE;
  }

  void stopChecking() {
    if (nextCheck) g_source_remove(nextCheck);
    nextCheck = 0;
    g_cancellable_cancel(checking);
    g_object_unref(checking);
    checking = g_cancellable_new();
  }

  GtkWidget* item(ShellCommand command) const {
    for (std::size_t i = 0; i < kMenu.size(); ++i)
      if (kMenu[i].command == command) return items[i];
    return nullptr;
  }

  // A greyed item is never served, whoever asks for it (the tray host may still send its click).
  static void onActivate(GtkMenuItem* item, gpointer data) {
    auto* choice = static_cast<Choice*>(data);
    if (!gtk_widget_get_sensitive(GTK_WIDGET(item))) return;
    choice->parts->queue.push(choice->command);
    choice->parts->scheduleServing();
  }

  static void onStatusActivate(GtkMenuItem*, gpointer data) {
    auto* parts = static_cast<Parts*>(data);
    parts->statusWanted = true;
    parts->scheduleServing();
  }

  void scheduleServing() {
    if (commands && !serveSource) serveSource = g_idle_add(serveWaiting, this);
  }

  // Serves the commands waiting in line, then the status window when it was asked for. Inside a
  // command (a dialog spins the loop again) nothing is served: the outer call goes on with both
  // once that command ends.
  static gboolean serveWaiting(gpointer data) {
    auto* parts = static_cast<Parts*>(data);
    parts->serveSource = 0;
    parts->queue.drain([parts](ShellCommand command) { parts->serveOne(command); },
                       [parts] { return parts->quitRequested; });
    if (parts->statusWanted && !parts->queue.serving()) {
      parts->statusWanted = false;
      if (!parts->quitRequested) parts->showStatus();
    }
    return G_SOURCE_REMOVE;
  }

  void showStatus() {
    try {
      statusWindow.show(commands->statusText());
    } catch (const std::exception& e) {
      std::cerr << "VantelWebService: the status could not be read: " << e.what() << std::endl;
    }
  }

  void serveOne(ShellCommand command) {
    try {
      serve(*commands, command);
    } catch (const std::exception& e) {
      std::cerr << "VantelWebService: command ended by an error: " << e.what() << std::endl;
    }
  }
};

DesktopSurface::DesktopSurface() : parts_(std::make_unique<Parts>()) {}

DesktopSurface::~DesktopSurface() = default;

void DesktopSurface::showTrayIcon(const std::string& tooltip) {
  parts_->title = firstCharacters(tooltip, kTooltipShownChars);
  if (!parts_->indicator) {
    addToIconTheme(parts_->image.folder());
    parts_->indicator = app_indicator_new_with_path(kIndicatorId, kTrayIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                    parts_->image.folder().c_str());
    app_indicator_set_menu(parts_->indicator, GTK_MENU(parts_->menu));
  }
  app_indicator_set_title(parts_->indicator, parts_->title.c_str());
  app_indicator_set_status(parts_->indicator, APP_INDICATOR_STATUS_ACTIVE);
}

void DesktopSurface::setTooltip(const std::string& text) {
  parts_->title = firstCharacters(text, kTooltipShownChars);
  if (parts_->indicator) app_indicator_set_title(parts_->indicator, parts_->title.c_str());
}

void DesktopSurface::showBalloon(const std::string& title, const std::string& text, BalloonKind kind, int timeoutMs) {
  parts_->balloon.show(title, text, kind, timeoutMs);
}

void DesktopSurface::enableCommand(ShellCommand command, bool enabled) {
  if (GtkWidget* item = parts_->item(command)) gtk_widget_set_sensitive(item, enabled);
}

void DesktopSurface::removeTrayIcon() { parts_->dropIndicator(); }

std::optional<std::string> DesktopSurface::inputDialog(const std::string& title, const std::string& prompt,
                                                       const std::string& initial) {
  return runInputDialog(title, prompt, initial);
}

void DesktopSurface::errorBox(const std::string& title, const std::string& text) { runErrorBox(title, text); }

namespace {

// SIGTERM and SIGINT act as "Sair", served like a menu click from the loop.
gboolean onStopSignal(gpointer data) {
  auto* parts = static_cast<std::pair<SerialCommandQueue*, std::function<void()>>*>(data);
  parts->first->push(ShellCommand::Sair);
  parts->second();
  return G_SOURCE_CONTINUE;
}

}  // namespace

void DesktopSurface::run(ShellCommands& commands) {
  parts_->commands = &commands;
  if (!parts_->quitRequested) {
    std::pair<SerialCommandQueue*, std::function<void()>> stop{&parts_->queue, [this] { parts_->scheduleServing(); }};
    guint term = g_unix_signal_add(SIGTERM, onStopSignal, &stop);
    guint interrupt = g_unix_signal_add(SIGINT, onStopSignal, &stop);
    // The program blocks these signals in every thread; this loop's thread takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    parts_->scheduleServing();
    parts_->loopRunning = true;
    gtk_main();
    parts_->loopRunning = false;
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    g_source_remove(term);
    g_source_remove(interrupt);
  }
  parts_->queue.clear();
  parts_->statusWanted = false;
  parts_->statusWindow.close();  // nobody serves it any more
  parts_->commands = nullptr;
}

void DesktopSurface::quit() {
  parts_->quitRequested = true;
  if (parts_->loopRunning) gtk_main_quit();
}

std::unique_ptr<ShellSurface> makeDesktopSurface() {
  if (!desktopSessionAvailable()) return nullptr;
  return std::make_unique<DesktopSurface>();
}

}  // namespace vantel
