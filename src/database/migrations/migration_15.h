// Content files move from "<id>.<ext>" to "<id>.trovel".
#pragma once

#include "database/migrations/migration_context.h"

namespace kalvex::database {

class Migration15 {
 public:
  explicit Migration15(MigrationContext& m) : m_(m) {}
  void run();

 private:
  MigrationContext& m_;
};

}  // namespace kalvex::database
