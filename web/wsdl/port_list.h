// The ports a WSDL document publishes for a requested port type name R: the lines of the section R
// (case ignored) of the port override file when it has one ("name=address", in file order; an empty
// section gives no ports), otherwise one port "R" + "Port" at base URL + "/soap/" + R. The file is
// optional, read afresh for every document, never written.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::wsdl {

struct Port {
  std::string name;
  std::string address;
  bool operator==(const Port&) const = default;
};

// A port override file that exists but cannot be read.
struct PortFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The ports of the section named `portType` in the text of an override file; nullopt when the text
// has no such section. Blank lines and ";" comments are skipped; name and address are trimmed.
std::optional<std::vector<Port>> overridePorts(std::string_view fileText, std::string_view portType);

// The port list for the requested name; throws PortFileError when the file exists but cannot be read.
std::vector<Port> portList(const std::string& requestedName, const std::string& baseUrl,
                           const std::filesystem::path& overrideFile);

}  // namespace vantel::wsdl
