// Reading a form post or query string ("a=1&b=two+words") into a JSON object of texts.
#pragma once

#include <string_view>

#include "common/json.h"

namespace kalvex::server {

// Pairs split at "&", name and value at the first "=", both percent-decoded with "+" read as a
// blank. A later pair of the same name replaces an earlier one; empty pieces are skipped.
// A malformed escape raises FormatError.
Json parseFormQuery(std::string_view text);

}  // namespace kalvex::server
