// The settings file "VantelWebService.ini" beside the executable: sections and keys matched
// ignoring case, values with surrounding blanks removed. Only the listening port lives there.
// Writing one value keeps every other byte of the file as it was.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/tcp_port.h"

namespace vantel {

inline constexpr const char* kSettingsFileName = "VantelWebService.ini";
inline constexpr const char* kSettingsSection = "GERAL";
inline constexpr const char* kPortKey = "PORTA";
inline constexpr int kDefaultPort = 2001;
// The client networks served (for instance "192.168.1.0/24,10.0.0.5"); every client when absent.
inline constexpr const char* kClientsKey = "CLIENTES";
// The detail of the diagnostic log: "debug", "info" (when absent), "warning", "error" or "off".
inline constexpr const char* kLogLevelKey = "REGISTO";
// The value of a key in the text of a settings file, blanks around it removed.
std::optional<std::string> iniValue(std::string_view text, std::string_view section, std::string_view key);

// The text with the key set to the value: the key's line replaced in place, or added at the end of
// its section, or a new section added at the end of the file.
std::string withIniValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value);

// A whole number as the settings file and the operator may write it (decimal, or hexadecimal after
// "$", "x", "X", "0x", "0X"; optional sign; 32-bit range).
std::optional<int> parsePortNumber(std::string_view text);

// The port from the file; 2001 when the file, section or key is missing or the value is no number.
int readPort(const std::filesystem::path& file);

// A value of the settings file that the server cannot use, and that it must not guess at (the
// allowed client networks): the server does not start, and the text tells the operator why.
struct SettingsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The text of the allowed client networks from the file; nothing when the file, section or key is
// missing.
std::optional<std::string> readClientNetworks(const std::filesystem::path& file);

// The text of the log's level from the file; nothing when the file, section or key is missing.
std::optional<std::string> readLogLevel(const std::filesystem::path& file);

// Sets the port in the file, creating file or section when missing. Throws std::runtime_error
// "Unable to write to <full path>." when the file cannot be written.
void writePort(const std::filesystem::path& file, int port);

}  // namespace vantel
