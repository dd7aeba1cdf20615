// What every record of the core namespace builds on: the record framework, with its equality
// operator visible to argument-dependent lookup in this namespace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/date_time.h"
#include "common/record/record.h"

namespace kalvex::core {

using record::operator==;

}  // namespace kalvex::core
