#include "web/wsdl/port_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "web/soap/text_rules.h"

namespace vantel::wsdl {
namespace {

std::string_view trim(std::string_view s) {
  const char* blanks = " \t\r";
  auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// The whole file, or nullopt when it does not exist.
std::optional<std::string> readIfPresent(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    if (!ec || ec == std::errc::no_such_file_or_directory) return std::nullopt;
  }
  auto fail = [&file](int error) {
    return PortFileError("Cannot read the port file " + file.filename().string() + ": " + std::strerror(error));
  };
  // Pages are made on the server's I/O threads, which must never wait: a pipe or a device under the
  // file's name would block the open or the reads, so only a regular file is read.
  auto type = std::filesystem::status(file, ec).type();
  if (type == std::filesystem::file_type::directory) throw fail(EISDIR);
  if (type != std::filesystem::file_type::regular) {
    throw PortFileError("Cannot read the port file " + file.filename().string() + ": Not a regular file");
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!in) throw fail(errno);
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) text.append(buffer, n);
  if (std::ferror(in.get())) throw fail(errno);
  return text;
}

}  // namespace

std::optional<std::vector<Port>> overridePorts(std::string_view text, std::string_view portType) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::optional<std::vector<Port>> ports;
  bool inSection = false;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      if (ports) break;  // the first section of that name decides
      inSection = soap::equalsIgnoringCase(trim(line.substr(1, line.size() - 2)), portType);
      if (inSection) ports.emplace();
      continue;
    }
    if (!inSection) continue;
    auto equals = line.find('=');
    Port port;
    port.name = std::string(trim(line.substr(0, equals)));
    if (equals != std::string_view::npos) port.address = std::string(trim(line.substr(equals + 1)));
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
