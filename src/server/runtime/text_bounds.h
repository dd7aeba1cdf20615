// The free texts that requests bring and the store copies into other records, each within its
// bound of InputLimits: past it the request is refused (400, naming the field) before anything
// is stored. An asset's name and description are repeated in every format, tag and website of
// the asset, an application's identifier and version in every format it created, a format's
// icon and cloud texts in every tag and website of its asset.
//
// `kept` is the row stored under the same identifier, when there is one: a text equal to its
// value passes (see requireLengthAtMost), so that records stored before a bound existed can be
// written back unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/model/application.h"
#include "core/model/file_metadata.h"
#include "core/model/format.h"
#include "database/database.h"

namespace kalvex::server {

void requireWithinBounds(const core::Application& application, const std::optional<database::MoorApplication>& kept);
// An asset's name and description, as a seed's metadata or an update brings them.
void requireAssetTextsWithinBounds(const std::optional<std::string>& name, const std::optional<std::string>& description,
                                   const std::optional<database::MoorAsset>& kept = std::nullopt);
// A file's name becomes the new asset's name.
void requireWithinBounds(const std::optional<core::FileMetadata>& file);
void requireWithinBounds(const core::Format& format, const std::optional<database::MoorFormat>& kept);

// The row stored under `id`, if any.
template <class Row>
std::optional<Row> keptRow(database::Database& db, const std::string& id) {
  auto rows = db.where<Row>({{"id", id}});
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

// The text a kept row holds in `member`, if any: what requireLengthAtMost lets pass unchanged.
template <class Row, class Text>
std::optional<std::string_view> keptText(const std::optional<Row>& kept, const Text Row::*member) {
  if (!kept) return std::nullopt;
  const Text& text = (*kept).*member;
  if constexpr (std::is_same_v<Text, std::string>) {
    return std::string_view(text);
  } else {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
  }
}

}  // namespace kalvex::server
