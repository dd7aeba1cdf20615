/*
 * Supplies a new store's defaults: dark-theme aesthetics at font size 16, and one CREATE TABLE
 * statement per schema table, in creation order.
 */
#include "database/schema.h"

namespace kalvex::database {

core::Aesthetics defaultAesthetics() {
  core::Aesthetics a;
  a.theme = core::Theme{.dark = true};
  a.font = core::Font{.size = 16};
  return a;
}

std::vector<std::string> schemaStatements() {
  std::vector<std::string> out;
  forEachTable([&]<class R>(std::type_identity<R>) { out.push_back(createTableSql<R>()); });
  return out;
}

}  // namespace kalvex::database
