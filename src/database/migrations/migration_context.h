// What every step of the upgrade works with: the store, its schema operations, the data
// directory, and the files to delete once the whole upgrade has committed (so that a failed
// upgrade leaves the files the old version reads where they were).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "database/database.h"
#include "database/migrations/schema_ops.h"
#include "database/uuid.h"

namespace kalvex::database {

struct MigrationContext {
  explicit MigrationContext(Database& database) : db(database), schema(database.connection()) {}

  Database& db;
  SchemaOps schema;
  std::vector<std::filesystem::path> deleteAfterCommit;
  std::function<std::string()> newUuid = randomUuidV4;

  Connection& sql() { return db.connection(); }
  // The data directory's path as text; the steps join it with "/".
  std::string dataDirectory() const { return db.dataDirectory().string(); }
  std::string formatsDirectory() const { return dataDirectory() + "/Kalvex/Formats/"; }
  std::string identityDirectory() const { return dataDirectory() + "/Kalvex/.identity/"; }
  // The identity file of an application name: "<D>/Kalvex/.identity/.<name>".
  std::string identityFile(std::string_view name) const;
};

}  // namespace kalvex::database
