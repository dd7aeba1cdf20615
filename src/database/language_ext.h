// The storage side's one table from a language's display name to its extension wire string
// ("Python" -> "py"), compared exactly and with case; any other name gives "js". The schema
// migrations and format packaging both read it, so stored data and packaged records agree.
//
// It spells "Batchfile", "Objective-C" and "TeX"; the local API server keeps its own table with
// other spellings (server/assets/language_names.h), so the two are distinct functions.
#pragma once

#include <string_view>

namespace kalvex::storage {

std::string_view convertStringToExt(std::string_view languageName);

}  // namespace kalvex::storage
