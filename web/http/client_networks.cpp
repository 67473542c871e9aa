// The list of client networks that the operator allows.
#include "web/http/client_networks.h"

#include <charconv>

#include "base/ascii_text.h"
#include "web/http/text.h"

namespace vantel::http {
namespace {

// Turns the operator's text into masked networks and checks client addresses against them. Each
// octet and prefix length must be one to three decimal digits within its limit, so signs and inner
// blanks fail and "010" reads as 10. One bad entry is set aside without stopping the rest.
bool parseNumber(std::string_view text, unsigned max, unsigned* value) {
  if (text.empty() || text.size() > 3) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size() && *value <= max;
}

}  // namespace

bool parseIpv4(std::string_view text, std::uint32_t* address) {
  std::uint32_t result = 0;
  for (int part = 0; part < 4; ++part) {
    std::size_t dot = text.find('.');
    // The first three parts need a dot after them and the fourth must have none, so "1.2.3" and
    // "1.2.3.4.5" both fail.
    if ((part < 3) == (dot == std::string_view::npos)) return false;
    unsigned value = 0;
    if (!parseNumber(text.substr(0, dot), 255, &value)) return false;
    result = (result << 8) | value;
    text = part < 3 ? text.substr(dot + 1) : std::string_view();
  }
  *address = result;
  return true;
}

ClientNetworks parseClientNetworks(std::string_view text) {
  ClientNetworks result;
  while (!text.empty()) {
    std::string_view entry = trimBlanks(takeItem(text, ','));
    if (entry.empty()) continue;
    std::size_t slash = entry.find('/');
    std::uint32_t address = 0;
    unsigned bits = 32;
    bool valid = parseIpv4(trimBlanks(entry.substr(0, slash)), &address) &&
                 (slash == std::string_view::npos || parseNumber(trimBlanks(entry.substr(slash + 1)), 32, &bits));
    if (!valid) {
      // Kept as a view, so the caller's text must outlive the result.
      result.rejected.push_back(entry);
      continue;
    }
    // Shifting 32 bits by 32 is undefined, so /0 gets its zero mask apart; /24 shifts by 8, giving
    // 255.255.255.0.
    std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    result.networks.push_back({address & mask, mask});
  }
  return result;
}

bool networksAllow(const std::vector<Ipv4Network>& networks, std::uint32_t ipv4) {
  for (const auto& network : networks)
    if (network.contains(ipv4)) return true;
  return false;
}

}  // namespace vantel::http
