// One application per name: duplicates are merged into the first, and each name's identity file is written.
#pragma once

#include "database/migrations/migration_context.h"

namespace kalvex::database {

class Migration19 {
 public:
  explicit Migration19(MigrationContext& m) : m_(m) {}
  void run();

 private:
  MigrationContext& m_;
};

}  // namespace kalvex::database
