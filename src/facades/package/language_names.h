// The storage side's table from a language's display name to its extension.
//
// It spells "Batchfile", "Objective-C" and "TeX"; the local API server keeps its own table with
// other spellings, so the two are distinct functions.
#pragma once

#include <string_view>

namespace kalvex::storage {

// The extension wire string of a display name, compared exactly and with case; "js" for a name
// outside the table.
std::string_view storageLanguageExtWire(std::string_view displayName);

}  // namespace kalvex::storage
