// Every application gets the privacy OPEN.
#pragma once

#include "database/migrations/migration_context.h"

namespace kalvex::database {

class Migration30 {
 public:
  explicit Migration30(MigrationContext& m) : m_(m) {}
  void run();

 private:
  MigrationContext& m_;
};

}  // namespace kalvex::database
