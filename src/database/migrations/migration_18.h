// The companion application's new name.
#pragma once

#include "database/migrations/migration_context.h"

namespace kalvex::database {

class Migration18 {
 public:
  explicit Migration18(MigrationContext& m) : m_(m) {}
  void run();

 private:
  MigrationContext& m_;
};

}  // namespace kalvex::database
