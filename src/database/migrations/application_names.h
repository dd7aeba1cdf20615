// Rewriting stored application rows by id, shared by the migrations that rename applications.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "database/migrations/migration_context.h"

namespace kalvex::database {

// Row id and its new values, in the order the rows were read.
using NameChanges = std::vector<std::pair<std::string, std::string>>;

// Every application row, as read by "SELECT * FROM moor_applications".
std::vector<RawRow> allApplicationRows(MigrationContext& m);

// In one transaction: each row's name set to its new value.
void renameApplications(MigrationContext& m, const NameChanges& changes);

}  // namespace kalvex::database
