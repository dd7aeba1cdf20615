// One equality test of a select: a column of the row's table and the bound value.
#pragma once

#include <string_view>

#include "database/sql_value.h"

namespace kalvex::database {

struct Eq {
  std::string_view column;
  SqlValue value;
};

}  // namespace kalvex::database
