/*
 * Limits how much of a request's value a fault text repeats.
 */
#include "web/soap/text_rules.h"

#include "base/ascii_text.h"

namespace vantel::soap {

std::string echoed(std::string_view value) { return std::string(firstCharacters(value, kEchoedCharacters)); }

}  // namespace vantel::soap
