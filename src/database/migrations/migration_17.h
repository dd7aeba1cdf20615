// New browser and editor application names.
#pragma once

#include "database/migrations/migration_context.h"

namespace kalvex::database {

class Migration17 {
 public:
  explicit Migration17(MigrationContext& m) : m_(m) {}
  void run();

 private:
  MigrationContext& m_;
};

}  // namespace kalvex::database
