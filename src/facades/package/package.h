// Package: static operations that turn database rows into core records, full or flattened.
//
// A full record holds its related records one level deep; a flattened record holds identifiers
// or references, so no record nests one that points back to it. Every operation first checks
// the storage mode ("LOCAL" only) and reads synchronously on the service loop. Nothing here
// writes, so a failure leaves no trace.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/application.h"
#include "core/model/asset.h"
#include "core/model/ext.h"
#include "core/model/file_format.h"
#include "core/model/flattened_asset.h"
#include "core/model/flattened_format.h"
#include "core/model/flattened_share.h"
#include "core/model/flattened_tag.h"
#include "core/model/flattened_website.h"
#include "core/model/format.h"
#include "core/model/fragment_format.h"
#include "core/model/grouped_timestamp.h"
#include "core/model/session.h"
#include "core/model/share.h"
#include "core/model/tag.h"
#include "core/model/user_profile.h"
#include "core/model/website.h"
#include "database/database.h"
#include "facades/content/content_file.h"

namespace kalvex::storage {

using database::Database;
using database::MoorAnalysis;
using database::MoorApplication;
using database::MoorAsset;
using database::MoorCodeAnalysis;
using database::MoorFormat;
using database::MoorImageAnalysis;
using database::MoorOcrAnalysis;
using database::MoorSession;
using database::MoorShare;
using database::MoorTag;
using database::MoorUser;
using database::MoorWebsite;
using KeyList = std::optional<std::vector<std::string>>;

struct Package {
  // ---- content (read through FormatsDatabaseFacade::cache) ---------------------------------
  // The same object for every read of a cached fragment; nothing when the row names none.
  static std::shared_ptr<const core::FragmentFormat> fragment(const core::Classification& classification,
                                                              Database& db, const std::string& formatId,
                                                              const std::optional<std::string>& fragmentId,
                                                              const std::string& contentPath, std::string_view mode,
                                                              int64_t bytes = 0);
  // A text fragment's content as JSON (escaped, in its quotes), appended to `out`: from the cache
  // or its file, not kept, raising FacadeError as Package::fragment does; `ascii` tells whether
  // it is plain ASCII. Touches nothing of the loop's.
  static void appendTextJson(const std::string& formatId, const std::string& contentPath, std::string& out,
                             bool& ascii);
  // The same content as it is, for matching on.
  static std::string text(const std::string& formatId, const std::string& contentPath);
  // A format's content file read and unpacked, not kept; a file that cannot be read or unpacked
  // raises DamagedContentError, so that the routes answering from it say what is wrong.
  static Bytes content(const std::string& formatId, const std::string& contentPath);
  static std::optional<core::FileFormat> file(Database& db, const std::optional<std::string>& fileId,
                                              const std::string& formatId, const std::string& contentPath,
                                              std::string_view mode);
  // Keep the content just written to a new format's file, as its first read would keep it; the
  // writer erases it from FormatsDatabaseFacade::cache() when the format is not stored after all.
  static void keepFragment(const core::Classification& classification, const std::string& formatId,
                           std::span<const uint8_t> content);
  static void keepFile(const std::string& formatId, std::span<const uint8_t> content);
  // The record a text fragment's read gives, made from its text without a copy; kept as the
  // content of `formatId` when the cache takes it, shared rather than copied.
  static std::shared_ptr<const core::FragmentFormat> keepTextFragment(const std::string& formatId, std::string text);
  // Drops what the cache holds of `formatId`'s content, both kinds. Listings package on other
  // threads while the loop goes on, so the loop drops content through here, in turn with them.
  static void forgetContent(const std::string& formatId);
  static void forgetFile(const std::string& formatId);
  static void forgetFragment(const std::string& formatId);
  // While one lives on this thread, content read from files is not kept: for packaging the whole
  // collection, whose texts are kept apart (encoded_asset_cache.h), and which would only push
  // the content read one by one out of the cache, taking turns with the other threads for it.
  class ContentNotKept {
   public:
    ContentNotKept();
    ~ContentNotKept();
    ContentNotKept(const ContentNotKept&) = delete;
    ContentNotKept& operator=(const ContentNotKept&) = delete;

   private:
    bool outer_;
  };

  // ---- formats -------------------------------------------------------------------------------
  // moorAsset spares the read of the format's asset row when the caller holds it.
  static core::Format format(Database& db, const MoorFormat& row, std::string_view mode,
                             const MoorAsset* moorAsset = nullptr);
  static core::FlattenedFormat flattenedFormat(Database& db, const MoorFormat& row, std::string_view mode);
  static core::GroupedTimestamp groupedTimestamp(const DateTime& value, std::string_view mode);

  // ---- analyses ------------------------------------------------------------------------------
  static core::Analysis analysis(const MoorAnalysis& row, Database& db, std::string_view mode);
  static core::CodeAnalysis codeAnalysis(const MoorCodeAnalysis& row, std::string_view mode);
  static core::ImageAnalysis imageAnalysis(const MoorImageAnalysis& row, Database& db, std::string_view mode);
  static core::OCRAnalysis ocrAnalysis(Database& db, const MoorOcrAnalysis& row, std::string_view mode);
  static core::FlattenedAnalysis flattenedAnalysis(const MoorAnalysis& row, Database& db, std::string_view mode);
  static core::FlattenedImageAnalysis flattenedImageAnalysis(const MoorImageAnalysis& row, Database& db,
                                                             std::string_view mode);
  static core::FlattenedOCRAnalysis flattenedOcrAnalysis(const MoorOcrAnalysis& row, std::string_view mode);

  // ---- tags and websites ---------------------------------------------------------------------
  // moorAsset / moorFormat spare the reads when the caller holds those rows already.
  static core::Tag tag(Database& db, const MoorTag& row, std::string_view mode, const MoorAsset* moorAsset = nullptr,
                       const MoorFormat* moorFormat = nullptr);
  static core::Website website(Database& db, std::string_view mode, const MoorWebsite& row,
                               const MoorAsset* moorAsset = nullptr, const MoorFormat* moorFormat = nullptr);
  static core::FlattenedTag flattenedTag(const MoorTag& row, std::string_view mode);
  static core::FlattenedWebsite flattenedWebsite(std::string_view mode, const MoorWebsite& row);

  // ---- assets and shares ---------------------------------------------------------------------
  // A key list that is given replaces the read of the asset's rows of that kind: it must list
  // exactly those rows. Inside a PackagePass (package_pass.h), each asset and format is built
  // once; Package::asset and Package::format open one.
  static core::FlattenedAsset flattenedAsset(const MoorAsset& row, Database& db, std::string_view mode,
                                             const KeyList& formatKeys = std::nullopt,
                                             const KeyList& websiteKeys = std::nullopt,
                                             const KeyList& tagKeys = std::nullopt);
  static core::Asset asset(const MoorAsset& row, Database& db, std::string_view mode);
  static core::FlattenedShare flattenedShare(const MoorShare& row, std::string_view mode);
  static core::Share share(const core::FlattenedAsset& asset, const MoorShare& row, std::string_view mode);

  // ---- single rows ---------------------------------------------------------------------------
  static core::Application application(const MoorApplication& row, std::string_view mode);
  static core::Session session(const MoorSession& row, std::string_view mode);
  static core::UserProfile userProfile(std::string_view mode, const MoorUser& row);
};

struct ConvertStringToExt {
  // The storage side's display-name table (database/language_ext.h); js outside it.
  static core::Ext convertStringToExt(std::string_view name);
};

// The byte-size and relative-time records of packaging.
core::ByteDescriptor byteDescriptor(int64_t bytes);
std::optional<core::GroupedTimestamp> groupedTimestamp(const std::optional<DateTime>& value, std::string_view mode);

}  // namespace kalvex::storage
