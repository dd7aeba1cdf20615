// The 22 tables of the store, in creation order.
#pragma once

#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "database/row.h"
#include "database/tables/moor_analyses.h"
#include "database/tables/moor_applications.h"
#include "database/tables/moor_assets.h"
#include "database/tables/moor_editor_metas.h"
#include "database/tables/moor_format_metrics.h"
#include "database/tables/moor_formats.h"
#include "database/tables/moor_fragments.h"
#include "database/tables/moor_sessions.h"
#include "database/tables/moor_shares.h"
#include "database/tables/moor_sign_in.h"
#include "database/tables/moor_tags.h"
#include "database/tables/moor_users.h"

namespace kalvex::database {

using SchemaTables =
    std::tuple<MoorAsset, MoorFormat, MoorApplication, MoorSession, MoorPKCEChallenge, MoorPKCECode, MoorUser,
               MoorOAuthToken, MoorPKCETokenizer, MoorCurrentUser, MoorFragment, MoorFile, MoorJetbrainsMeta,
               MoorDidozErudeMetadata, MoorFormatMetric, MoorShare, MoorCodeAnalysis, MoorAnalysis,
               MoorImageAnalysis, MoorOcrAnalysis, MoorWebsite, MoorTag>;

inline constexpr int kSchemaVersion = 31;

// Calls f(std::type_identity<Row>{}) for each table, in creation order.
template <class F>
void forEachTable(F&& f) {
  [&]<class... R>(std::type_identity<std::tuple<R...>>) { (f(std::type_identity<R>{}), ...); }(
      std::type_identity<SchemaTables>{});
}

// The table definitions of a new store, in creation order.
std::vector<std::string> schemaStatements();

}  // namespace kalvex::database
