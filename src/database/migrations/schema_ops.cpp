#include "database/migrations/schema_ops.h"

namespace kalvex::database {

bool SchemaOps::columnExists(std::string_view table, std::string_view column) {
  for (const auto& row : c_.select("SELECT name FROM pragma_table_info(?);", {std::string(table)})) {
    if (row.text("name") == column) return true;
  }
  return false;
}

}  // namespace kalvex::database
