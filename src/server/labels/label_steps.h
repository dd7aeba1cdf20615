// Steps shared by the tag and website servers: the "touch" of the labelled asset and format,
// and the flattened forms of both that a new label carries.
#pragma once

#include <optional>
#include <string_view>

#include "core/model/asset.h"
#include "core/model/flattened_asset.h"
#include "core/model/flattened_format.h"
#include "core/model/format.h"
#include "core/model/grouped_timestamp.h"
#include "database/database.h"
#include "facades/assets_database_facade.h"
#include "facades/format_database_facade.h"
#include "server/http/asio.h"
#include "server/http/response.h"

namespace kalvex::server::labels {

// The current local time, readable as "just now...". Made afresh at each step that writes one.
core::GroupedTimestamp touchTimestamp();

// The asset as a label carries it: identifier, creator, times, no formats, the preview's and
// the original's format identifiers, mechanism.
core::FlattenedAsset flattenedAsset(const core::Asset& asset);

// Marks the asset and the format, when there is one, as updated now. Inside the transaction that
// writes the label, so that the label and its marks are stored together or not at all.
void touch(storage::AssetDatabaseFacade& assets, storage::FormatDatabaseFacade& formats, core::Asset asset,
           std::optional<core::Format> format);

// The answer of `steps`, or, when any of them fails, `message` as a JSON text with `status`.
// The failure's own text is not passed on. A failure with an answer of its own (a refused
// request, a busy store, a full disk, a damaged content file) passes on with that answer.
Task<Response> answerOr(Task<Response> steps, int status, std::string_view message);

}  // namespace kalvex::server::labels
