// The desktop surface: the indicator with its menu and title, balloons, dialogs, and the GTK main
// loop that serves the menu's commands one at a time.
#include "app/desktop_surface.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <libayatana-appindicator/app-indicator.h>

#include <array>
#include <exception>
#include <functional>
#include <iostream>

#include "app/desktop_balloon.h"
#include "app/desktop_dialogs.h"
#include "app/serial_command_queue.h"
#include "app/shown_text_limits.h"
#include "app/tray_icon_image.h"

namespace vantel {

namespace {

constexpr const char* kIndicatorId = "vantel-mobile-server";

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

  Parts() {
    menu = gtk_menu_new();
    g_object_ref_sink(menu);
    for (std::size_t i = 0; i < kMenu.size(); ++i) {
      items[i] = gtk_menu_item_new_with_label(kMenu[i].caption);
      choices[i] = Choice{this, kMenu[i].command};
      g_signal_connect(items[i], "activate", G_CALLBACK(onActivate), &choices[i]);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), items[i]);
      if (kMenu[i].separatorAfter) gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    }
    gtk_widget_show_all(menu);
  }

  ~Parts() {
    if (serveSource) g_source_remove(serveSource);
    dropIndicator();
    gtk_widget_destroy(menu);
    g_object_unref(menu);
  }

  void dropIndicator() {
    if (!indicator) return;
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator);
    indicator = nullptr;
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

  void scheduleServing() {
    if (commands && !serveSource) serveSource = g_idle_add(serveWaiting, this);
  }

  static gboolean serveWaiting(gpointer data) {
    auto* parts = static_cast<Parts*>(data);
    parts->serveSource = 0;
    parts->queue.drain([parts](ShellCommand command) { parts->serveOne(command); },
                       [parts] { return parts->quitRequested; });
    return G_SOURCE_REMOVE;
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
