// Legacy application names and platforms become wire names; an unknown name is refused before anything is written.
#pragma once

#include "database/migrations/migration_context.h"

namespace kalvex::database {

class Migration13 {
 public:
  explicit Migration13(MigrationContext& m) : m_(m) {}
  void run();

 private:
  MigrationContext& m_;
};

}  // namespace kalvex::database
