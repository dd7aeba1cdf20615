// Assets get their last interaction time; the website and tag tables are created.
#pragma once

#include "database/migrations/migration_context.h"

namespace kalvex::database {

class Migration29 {
 public:
  explicit Migration29(MigrationContext& m) : m_(m) {}
  void run();

 private:
  MigrationContext& m_;
};

}  // namespace kalvex::database
