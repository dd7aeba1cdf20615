// An asset whose content file is damaged is left out of the collections (the listing, its
// stream, search, related): the others are answered as usual, each record whole. Listing it
// without its content would answer a format that names a fragment or a file but holds neither,
// which no packaging makes and which a plug-in would show as an empty snippet. The asset's own
// routes say that its content file is damaged (DamagedContentError); nothing is deleted.
#pragma once

#include <optional>
#include <string>
#include <type_traits>

#include "facades/content/content_errors.h"

namespace kalvex::storage {

// One warning line per damaged file per process, naming the asset and the file; later calls for
// the same file say nothing. Any thread.
void warnDamagedContent(const std::string& assetId, const DamagedContentError& damaged);

// package() when it succeeds; nothing, with the warning above, when the asset's content is damaged;
// nothing and no warning when its format was deleted after the rows packaged were read.
template <class F>
std::optional<std::invoke_result_t<F&>> unlessDamaged(const std::string& assetId, F&& package) {
  try {
    return package();
  } catch (const GoneContentError&) {
    return std::nullopt;
  } catch (const DamagedContentError& damaged) {
    warnDamagedContent(assetId, damaged);
    return std::nullopt;
  }
}

}  // namespace kalvex::storage
