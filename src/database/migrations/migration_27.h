// Every asset gets the mechanism MANUAL.
#pragma once

#include "database/migrations/migration_context.h"

namespace kalvex::database {

class Migration27 {
 public:
  explicit Migration27(MigrationContext& m) : m_(m) {}
  void run();

 private:
  MigrationContext& m_;
};

}  // namespace kalvex::database
