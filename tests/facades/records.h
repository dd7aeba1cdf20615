// Builders of the core records and rows that the facade tests store.
#pragma once

#include <string>
#include <vector>

#include "core/model/asset.h"
#include "core/model/format.h"
#include "database/database.h"

namespace kalvex::storage::testing {

// Fixed local times, so that fixtures hold fixed values.
inline DateTime day(int n) { return DateTime::fromMicros((1614556800LL + n * 86400LL) * 1000000LL, false); }
// Wraps day(n) as a grouped timestamp; the record's other fields keep their defaults.
inline core::GroupedTimestamp at(int n) { return core::GroupedTimestamp{.value = day(n)}; }

// The same id, name, version and platform that storeApplication writes as a row, so the two must
// be changed together.
inline core::Application application() {
  return core::Application{.id = "app1",
                           .name = core::ApplicationNameEnum::VS_CODE,
                           .version = "1.2.3",
                           .platform = core::PlatformEnum::LINUX,
                           .onboarded = false,
                           .privacy = core::PrivacyEnum::OPEN};
}

// Stores the row matching application(), so the formats built below, which embed that record,
// refer to an application the store knows.
inline void storeApplication(database::Database& db) {
  db.registerApplication(database::MoorApplication{.id = "app1", .name = "VS_CODE", .version = "1.2.3", .platform = "LINUX"});
}

// A reference carrying only the id; every other field is left at its default.
inline core::FlattenedAsset assetRef(const std::string& id) {
  core::FlattenedAsset a;
  a.id = id;
  return a;
}

inline core::FlattenedFormat formatRef(const std::string& id) {
  core::FlattenedFormat f;
  f.id = id;
  return f;
}

// Chooses which of fragment and file a format carries; kNeither leaves both unset.
enum class Content { kFragment, kFile, kBoth, kNeither };

// The ext string is parsed twice, once as the specific classification and once as the extension.
// Each parse is dereferenced unchecked, so it must be a wire value that both enums accept.
inline core::Format format(const std::string& id, const std::string& asset, core::ClassificationGenericEnum generic,
                           const char* ext, Content content = Content::kFragment, int64_t bytes = 14) {
  core::Format f;
  f.id = id;
  f.creator = "creator";
  f.classification = core::Classification{.generic = generic,
                                          .specific = *record::fromWire<core::ClassificationSpecificEnum>(ext)};
  f.role = core::Role::ORIGINAL;
  f.ext = *record::fromWire<core::Ext>(ext);
  f.application = application();
  f.asset = assetRef(asset);
  // The readable text is left empty, so only the byte count is set.
  f.bytes = core::ByteDescriptor{.value = bytes, .readable = ""};
  f.created = at(1);
  f.updated = at(2);
  f.synced = at(2);  // stored as the creation time when absent: fixed here for the fixtures
  f.deleted = at(3);
  // kFragment and kBoth set the fragment; kFile and kBoth set the file.
  if (content == Content::kFragment || content == Content::kBoth) f.fragment = core::FragmentFormat{};
  if (content == Content::kFile || content == Content::kBoth) f.file = core::FileFormat{};
  return f;
}

// Created on day 3 and updated on day 4; a format reference is set only when one is given.
inline core::Tag tag(const std::string& id, const std::string& asset, const std::string& text,
                     const std::optional<std::string>& format = std::nullopt) {
  core::Tag t;
  t.id = id;
  t.text = text;
  t.mechanism = core::MechanismEnum::MANUAL;
  t.asset = assetRef(asset);
  t.created = at(3);
  t.updated = at(4);
  if (format) t.format = formatRef(*format);
  return t;
}

inline core::Website website(const std::string& id, const std::string& asset, const std::string& url,
                             const std::optional<std::string>& format = std::nullopt) {
  core::Website w;
  w.id = id;
  w.asset = assetRef(asset);
  w.url = url;
  w.name = "site " + id;
  w.mechanism = core::MechanismEnum::AUTOMATIC;
  w.created = at(3);
  w.updated = at(4);
  if (format) w.format = formatRef(*format);
  return w;
}

// Both the preview base and the original name the given format id; for example, the kept-order
// test passes id + "-f".
inline database::MoorAsset assetRow(const std::string& id, const std::string& original) {
  return database::MoorAsset{.id = id,
                             .name = "asset " + id,
                             .creator = "creator",
                             .preview = core::FlattenedPreview{.base = original},
                             .original = original,
                             .created = day(1),
                             .updated = day(2)};
}

// The formats must not be empty, and the first must have an id, because it is read through front()
// as both the preview and the original.
inline core::Asset asset(const std::string& id, std::vector<core::Format> formats) {
  core::Asset a;
  a.id = id;
  a.name = "asset " + id;
  a.description = "described";
  a.creator = "creator";
  a.created = at(1);
  a.updated = at(2);
  a.formats = core::AssetFormats{.iterable = formats, .asset = assetRef(id)};
  a.preview = core::Preview{.base = core::ReferencedFormat{.id = *formats.front().id}};
  a.original = core::ReferencedFormat{.id = *formats.front().id};
  a.mechanism = core::MechanismEnum::MANUAL;
  return a;
}

}  // namespace kalvex::storage::testing
