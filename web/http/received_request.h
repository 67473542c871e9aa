// One HTTP request as it came off the wire, before it is turned into a web request.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantel::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct ReceivedRequest {
  std::string method;           // upper-cased: GET, POST or HEAD
  std::string target;           // as received, between the method and the protocol version
  std::string protocolVersion;  // as received, e.g. "HTTP/1.1"
  HeaderList headers;           // in arrival order, names as received, values trimmed
  std::string body;
  std::uint16_t localPort = 0;  // of the connection, filled in by the server
  std::string remoteAddress;    // the peer's IPv4 address in dotted form, filled in by the server
};

}  // namespace vantel::http
