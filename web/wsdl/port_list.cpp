#include "web/wsdl/port_list.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/ascii_text.h"
#include "base/read_only_file.h"
#include "base/text_encoding.h"
#include "web/soap/text_rules.h"

namespace vantel::wsdl {
namespace {

// The whole file, or nullopt when it does not exist.
std::optional<std::string> readIfPresent(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    if (!ec || ec == std::errc::no_such_file_or_directory) return std::nullopt;
  }
  const std::string name = utf8OfPath(file.filename());
  auto fail = [&name](const std::string& reason) { return PortFileError("Cannot read the port file " + name + ": " + reason); };
  // Pages are made on the server's I/O threads, which must never wait: a pipe or a device under the
  // file's name would block the open or the reads, so only a regular file is read.
  auto type = std::filesystem::status(file, ec).type();
  if (type == std::filesystem::file_type::directory) throw fail(std::strerror(EISDIR));
  if (type != std::filesystem::file_type::regular) throw fail("Not a regular file");
  try {
    return readWholeFile(file);
  } catch (const std::system_error& e) {
    throw fail(e.code().message());
  }
}

}  // namespace

std::optional<std::vector<Port>> overridePorts(std::string_view text, std::string_view portType) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::optional<std::vector<Port>> ports;
  bool inSection = false;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end), kLineBlanks);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      if (ports) break;  // the first section of that name decides
      inSection = equalsIgnoringAsciiCase(trimmed(line.substr(1, line.size() - 2), kLineBlanks), portType);
      if (inSection) ports.emplace();
      continue;
    }
    if (!inSection) continue;
    auto equals = line.find('=');
    Port port;
    port.name = std::string(trimmed(line.substr(0, equals), kLineBlanks));
    if (equals != std::string_view::npos) port.address = std::string(trimmed(line.substr(equals + 1), kLineBlanks));
    ports->push_back(std::move(port));
  }
  return ports;
}

std::vector<Port> portList(const std::string& requestedName, const std::string& baseUrl,
                           const std::filesystem::path& overrideFile) {
  if (auto text = readIfPresent(overrideFile)) {
    if (auto ports = overridePorts(*text, requestedName)) return std::move(*ports);
  }
  return {Port{requestedName + "Port", baseUrl + "/soap/" + requestedName}};
}

}  // namespace vantel::wsdl
