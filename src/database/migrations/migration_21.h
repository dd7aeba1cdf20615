// Every application's onboarded flag is reset.
#pragma once

#include "database/migrations/migration_context.h"

namespace kalvex::database {

class Migration21 {
 public:
  explicit Migration21(MigrationContext& m) : m_(m) {}
  void run();

 private:
  MigrationContext& m_;
};

}  // namespace kalvex::database
