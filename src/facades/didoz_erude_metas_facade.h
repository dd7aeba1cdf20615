// DidozErude metadata of one asset (a name and an extension kept beside it), keyed by the
// asset's id.
#pragma once

#include <string>

#include "core/model/didoz_erude_metadata.h"
#include "database/database.h"

namespace kalvex::storage {

struct DidozErudeMetaFacade {
  static core::DidozErudeMetadata staticPackageMetadata(const database::MoorDidozErudeMetadata& row);
};

class DidozErudeMetasFacade {
 public:
  DidozErudeMetasFacade(database::Database& db, std::string mode) : db_(db), mode_(std::move(mode)) {}
  core::DidozErudeMetadata create(const core::DidozErudeMetadata& metadata, const std::string& assetId);

 private:
  database::Database& db_;
  std::string mode_;
};

}  // namespace kalvex::storage
