// The diagnostic log: one line per event, for whoever supports the restaurant. Each line holds the
// local time with its offset, the level, a short event name and the event's fields as name=value
// ("2026-12-18T20:15:02.481+00:00 warning database.unreachable sqlstate=08001 native=0 message=...").
// Events name what happened, never what a client sent: no request body, password, PIN, customer
// name or taxpayer number goes into a field.
//
// Until the program starts the log (startDiagnosticLog), events go nowhere. Logging is safe from any
// thread; an event below the level chosen costs one comparison.
#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace vantel::diag {

enum class Level { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

// The level named in the settings ("debug", "info", "warning", "error", "off"; letter case ignored).
std::optional<Level> levelNamed(std::string_view name);
std::string_view levelName(Level level);

// One field of an event. A value with blanks, quotes, '=' or control characters is written quoted,
// with \" \\ \n \r \t and \xNN escapes, so that one event is always one line.
struct Field {
  Field(std::string_view name, std::string_view value) : name(name), value(value) {}
  Field(std::string_view name, const std::string& value) : name(name), value(value) {}
  Field(std::string_view name, const char* value) : name(name), value(value) {}
  template <std::integral Number>
  Field(std::string_view name, Number number) : name(name), value(std::to_string(number)) {}
  Field(std::string_view name, bool yes) : name(name), value(yes ? "yes" : "no") {}
  // A duration, in seconds with one decimal ("12.3s").
  Field(std::string_view name, std::chrono::duration<double> duration);

  std::string_view name;
  std::string value;
};

// Where the log goes. The file, when named, is rotated by size: at maxFileBytes it becomes
// name.1.ext, the older ones move up, and at most keptFiles files remain.
struct LogDestination {
  bool standardError = false;
  std::filesystem::path file;
  std::size_t maxFileBytes = 1024 * 1024;
  std::size_t keptFiles = 5;
};

// Starts (or restarts) the log at the level given. Throws with the reason when the file cannot be
// opened; the log then writes to standard error alone, when asked to, or nowhere.
void startDiagnosticLog(Level level, const LogDestination& destination);
// The same, into a stream (tests read the log back from it).
void startDiagnosticLog(Level level, std::ostream& stream);
// Ends the log, writing out what is pending.
void stopDiagnosticLog();
// Where the log goes, as told to the operator ("standard error", a file's path, both).
std::string diagnosticLogLocation();

// True when an event of this level is written.
bool logs(Level level);
// Writes one event line, when its level is logged.
void logEvent(Level level, std::string_view event, std::initializer_list<Field> fields = {});

// A moment as local time, "2026-12-18 20:15:02", as the status view shows it.
std::string localTimeText(std::chrono::system_clock::time_point when);

// The text of an event line after its time and level: the event name and its fields.
std::string eventText(std::string_view event, std::initializer_list<Field> fields);

}  // namespace vantel::diag
