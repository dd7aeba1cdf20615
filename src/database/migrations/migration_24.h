// Analyses stored as JSON in formats become rows of moor_analyses and moor_code_analyses.
#pragma once

#include "database/migrations/migration_context.h"

namespace kalvex::database {

class Migration24 {
 public:
  explicit Migration24(MigrationContext& m) : m_(m) {}
  void run();

 private:
  MigrationContext& m_;
};

}  // namespace kalvex::database
