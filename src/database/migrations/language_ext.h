// The storage side's table from a language's display name to its extension wire string
// ("Python" -> "py"), compared exactly; any other name gives "js".
#pragma once

#include <string_view>

namespace kalvex::storage {

std::string_view convertStringToExt(std::string_view languageName);

}  // namespace kalvex::storage
