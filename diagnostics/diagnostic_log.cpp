/*
 * Turns events into single text lines and hands them to an spdlog logger that can be replaced
 * while other threads are logging. Starting, restarting and stopping all go through install, which
 * swaps logger, location and level under one mutex. An event first passes the atomic level test,
 * then its name and fields are joined into text, and last the current logger is fetched under the
 * mutex and written to outside it.
 */
#include "diagnostics/diagnostic_log.h"

#include <fmt/chrono.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace vantel::diag {
namespace {

// The logger in use and its level; both are swapped whole when the log starts again.
std::mutex loggerMutex;
std::shared_ptr<spdlog::logger> currentLogger;
std::string currentLocation = "nowhere";
// Atomic so that logs() can read it without the mutex; Off until a log is started.
std::atomic<int> currentLevel = static_cast<int>(Level::Off);

spdlog::level::level_enum spdlogLevel(Level level) {
  switch (level) {
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warning: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
    case Level::Off: break;
  }
  return spdlog::level::off;
}

// Local time with milliseconds and its offset from UTC, then the level named as in the settings.
class LevelNameFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& message, const std::tm&, spdlog::memory_buf_t& out) override {
    std::string_view name = message.level == spdlog::level::warn ? "warning"
                            : message.level == spdlog::level::err ? "error"
                            : message.level == spdlog::level::debug ? "debug"
                                                                    : "info";
    out.append(name.data(), name.data() + name.size());
  }
  // spdlog clones the formatter to give each sink its own, and custom flags are cloned with it.
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelNameFlag>(); }
};

std::unique_ptr<spdlog::formatter> lineFormat() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  // The flag is added before the pattern is set, because set_pattern looks up '*' as it compiles
  // the pattern.
  formatter->add_flag<LevelNameFlag>('*').set_pattern("%Y-%m-%dT%H:%M:%S.%e%z %* %v");
  return formatter;
}

// The new logger is complete before the lock is taken, so no thread sees it half configured. The
// old one is flushed after the lock is released, which keeps slow output from holding up other
// threads.
void install(Level level, std::vector<spdlog::sink_ptr> sinks, std::string location) {
  auto logger = std::make_shared<spdlog::logger>("vantel", sinks.begin(), sinks.end());
  logger->set_formatter(lineFormat());
  logger->set_level(spdlogLevel(level));
  logger->flush_on(spdlog::level::trace);  // every line reaches its file at once: a crash loses none
  std::shared_ptr<spdlog::logger> previous;
  {
    std::lock_guard lock(loggerMutex);
    previous = std::exchange(currentLogger, std::move(logger));
    currentLocation = std::move(location);
    currentLevel = static_cast<int>(level);
  }
  if (previous) previous->flush();
}

// The shared pointer handed out keeps a logger alive for a thread still writing to it after a
// swap.
std::shared_ptr<spdlog::logger> logger() {
  std::lock_guard lock(loggerMutex);
  return currentLogger;
}

// An empty value is quoted too, giving name="" instead of a bare name=. Bytes from 0x80 up need no
// quotes, so UTF-8 text stays readable.
bool needsQuotes(std::string_view value) {
  if (value.empty()) return true;
  for (unsigned char c : value)
    if (c <= ' ' || c == '"' || c == '=' || c == '\\' || c == 0x7f) return true;
  return false;
}

// For example, a"b becomes "a\"b", and the control byte 0x1b becomes \x1b: the high half is 1, the
// low half 11, which is 'b' in kHex.
void appendValue(std::string& out, std::string_view value) {
  if (!needsQuotes(value)) {
    out.append(value);
    return;
  }
  out.push_back('"');
  for (unsigned char c : value) {
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (c < ' ' || c == 0x7f) {
          static constexpr char kHex[] = "0123456789abcdef";
          out.append("\\x").push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

}  // namespace

Field::Field(std::string_view name, std::chrono::duration<double> duration) : name(name) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1fs", duration.count());
  value = text;
}

std::string localTimeText(std::chrono::system_clock::time_point when) {
  return fmt::format("{:%Y-%m-%d %H:%M:%S}", fmt::localtime(std::chrono::system_clock::to_time_t(when)));
}

// Lowers ASCII letters only and compares with levelName, so both directions share one set of
// names: "Warning" is found, "warn" gives nullopt.
std::optional<Level> levelNamed(std::string_view name) {
  std::string lower;
  for (char c : name) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  for (Level level : {Level::Debug, Level::Info, Level::Warning, Level::Error, Level::Off})
    if (lower == levelName(level)) return level;
  return std::nullopt;
}

std::string_view levelName(Level level) {
  switch (level) {
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warning: return "warning";
    case Level::Error: return "error";
    case Level::Off: break;
  }
  return "off";
}

void startDiagnosticLog(Level level, const LogDestination& destination) {
  std::vector<spdlog::sink_ptr> sinks;
  std::string location;
  if (destination.standardError) {
    sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    location = "standard error";
  }
  if (!destination.file.empty()) {
    try {
      // spdlog counts the rotated files apart from the one being written, so 5 kept files pass 4;
      // the test stops 0 from wrapping round to a huge number.
      sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
          destination.file.string(), destination.maxFileBytes, destination.keptFiles > 0 ? destination.keptFiles - 1 : 0));
      location += (location.empty() ? "" : " and ") + destination.file.string();
    } catch (const spdlog::spdlog_ex& e) {
      // Installed before the throw, so a caller that catches the error still has a working log on
      // the sinks already made.
      install(level, std::move(sinks), location.empty() ? "nowhere" : location);
      throw std::runtime_error(e.what());
    }
  }
  install(level, std::move(sinks), location.empty() ? "nowhere" : location);
}

void startDiagnosticLog(Level level, std::ostream& stream) {
  // The sink holds a reference, so the stream must outlive its use by the log; true makes it flush
  // after each line.
  install(level, {std::make_shared<spdlog::sinks::ostream_sink_mt>(stream, true)}, "a stream");
}

void stopDiagnosticLog() { install(Level::Off, {}, "nowhere"); }

std::string diagnosticLogLocation() {
  std::lock_guard lock(loggerMutex);
  return currentLocation;
}

// Off needs its own test, since 4 >= 4 would otherwise pass when the log is off.
bool logs(Level level) { return level != Level::Off && static_cast<int>(level) >= currentLevel.load(std::memory_order_relaxed); }

std::string eventText(std::string_view event, std::initializer_list<Field> fields) {
  std::string text(event);
  for (const Field& field : fields) {
    text.push_back(' ');
    text.append(field.name).push_back('=');
    appendValue(text, field.value);
  }
  return text;
}

void logEvent(Level level, std::string_view event, std::initializer_list<Field> fields) {
  if (!logs(level)) return;
  // The text goes in as a plain string view, not as a format string, so braces in a value are
  // written as they stand.
  if (auto log = logger()) log->log(spdlogLevel(level), spdlog::string_view_t(eventText(event, fields)));
}

}  // namespace vantel::diag
