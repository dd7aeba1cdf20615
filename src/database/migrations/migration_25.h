// Asset previews that are a bare format id become the JSON form of a preview.
#pragma once

#include "database/migrations/migration_context.h"

namespace kalvex::database {

class Migration25 {
 public:
  explicit Migration25(MigrationContext& m) : m_(m) {}
  void run();

 private:
  MigrationContext& m_;
};

}  // namespace kalvex::database
