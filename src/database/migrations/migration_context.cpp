/*
 * Builds an application's identity file path: "UE" gives "<D>/Kalvex/.identity/.UE" after
 * safeFileSegment.
 */
#include "database/migrations/migration_context.h"

#include "database/content_files.h"

namespace kalvex::database {

std::string MigrationContext::identityFile(std::string_view name) const {
  return identityDirectory() + "." + std::string(safeFileSegment(name, "the identity file of application"));
}

}  // namespace kalvex::database
