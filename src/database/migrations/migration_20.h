// The UltraEdit application gets its wire name, and its identity file moves with it.
#pragma once

#include "database/migrations/migration_context.h"

namespace kalvex::database {

class Migration20 {
 public:
  explicit Migration20(MigrationContext& m) : m_(m) {}
  void run();

 private:
  MigrationContext& m_;
};

}  // namespace kalvex::database
