// The clients a server serves: an optional list of IPv4 networks ("192.168.1.0/24", or a single
// address such as "10.0.0.5"), written by the operator as one comma-separated text. A connection
// from an address outside every listed network is refused at once.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vantel::http {

struct Ipv4Network {
  std::uint32_t address = 0;  // host byte order, the bits outside the mask cleared
  std::uint32_t mask = 0;

  bool contains(std::uint32_t ipv4) const { return (ipv4 & mask) == address; }
  bool operator==(const Ipv4Network&) const = default;
};

struct ClientNetworks {
  std::vector<Ipv4Network> networks;
  // Entries of the text that are no network (they allow nobody); kept to be told to the operator.
  std::vector<std::string_view> rejected;
};

// Reads "a.b.c.d[/bits], ..." (blanks around entries allowed, empty entries skipped).
ClientNetworks parseClientNetworks(std::string_view text);

// An address in dotted form as a host-order number; false when it is not one.
bool parseIpv4(std::string_view text, std::uint32_t* address);

bool networksAllow(const std::vector<Ipv4Network>& networks, std::uint32_t ipv4);

}  // namespace vantel::http
