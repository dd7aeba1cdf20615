/*
 * Builds the DidozErude metadata model from its database row, and creates the row for an asset id.
 */
#include "facades/didoz_erude_metas_facade.h"

#include "facades/facade_error.h"

namespace kalvex::storage {

core::DidozErudeMetadata DidozErudeMetaFacade::staticPackageMetadata(const database::MoorDidozErudeMetadata& row) {
  core::DidozErudeMetadata out;
  // The extension is optional in the row; when it is absent, the model's ext is left at its
  // default.
  if (row.ext) out.ext = record::fromWire<core::Ext>(*row.ext);
  out.name = row.name;
  return out;
}

core::DidozErudeMetadata DidozErudeMetasFacade::create(const core::DidozErudeMetadata& metadata,
                                                       const std::string& assetId) {
  requireLocal(mode_, "Cloud not implemented yet. DidozErudeMetadatasFacade(create)");
  return wrapFailure("Error creating DidozErudeMetadata. DidozErudeMetadatasFacade: ", [&] {
    database::MoorDidozErudeMetadata row{.id = assetId, .name = metadata.name};
    if (metadata.ext) row.ext = std::string(record::wireOf(*metadata.ext));
    db_.createDidozErudeMetadata(row);
    // Reads the row back rather than echoing the input, so the answer is what the database stored.
    return DidozErudeMetaFacade::staticPackageMetadata(db_.getDidozErudeMetadata(assetId));
  });
}

}  // namespace kalvex::storage
