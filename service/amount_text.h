// The amount text of a seat's bill: a currency amount written in the host's regional currency
// format (symbol, decimals rounded half-even, grouping, positive and negative patterns) with every
// ordinary space removed; other blanks, such as a no-break space used for grouping, stay.
#pragma once

#include <string>

#include "database/field_value.h"
#include "database/regional_settings.h"

namespace vantel {

std::string amountText(Currency amount, const RegionalSettings& regional);
// The same text appended to `out`, with no allocation beyond the growth of `out`.
void appendAmountText(std::string& out, Currency amount, const RegionalSettings& regional);

}  // namespace vantel
