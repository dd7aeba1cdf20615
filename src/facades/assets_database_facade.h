// AssetsDatabaseFacade: the collection of assets (snapshot, one asset, creation with all its
// formats in one transaction, deletion with everything below, and a broadcast stream that
// follows every change of the asset table). AssetDatabaseFacade: one asset, read and updated.
#pragma once

#include <string>

#include "common/stream.h"
#include "core/model/asset.h"
#include "core/model/assets.h"
#include "database/database.h"
#include "facades/content/content_file.h"

namespace kalvex::storage {

class AssetsDatabaseFacade : public DecompressFile {
 public:
  AssetsDatabaseFacade(database::Database& db, std::string mode) : db_(db), mode_(std::move(mode)) {}
  AssetsDatabaseFacade(const AssetsDatabaseFacade&) = delete;
  AssetsDatabaseFacade& operator=(const AssetsDatabaseFacade&) = delete;
  ~AssetsDatabaseFacade() { subscription_.cancel(); }

  core::Assets snapshot();

  // What the language prior needs of each asset, in snapshot order, read from the rows alone:
  // packaging every asset to learn this cost a full snapshot per new code snippet.
  struct Original {
    DateTime created;
    core::ClassificationGenericEnum generic;
    std::string ext;  // wire text
  };
  // Fails like `snapshot` when an asset's original format row is missing.
  std::vector<Original> originals();

  core::Asset asset(const std::string& id);
  // All or nothing: the rows of the asset and its formats are one transaction, and the content
  // files already written for its formats are deleted when the creation fails.
  core::Asset create(const core::Asset& asset);
  bool remove(const std::string& id);
  // The first call starts following the asset table; later calls add a fresh snapshot.
  Subject<core::Assets>& stream();

 private:
  core::Assets packageAssets(const std::vector<database::MoorAsset>& rows);
  void deleteOrphanContentFiles(const core::Asset& asset);

  database::Database& db_;
  std::string mode_;
  Subject<core::Assets> controller_;
  Subscription subscription_;
};

class AssetDatabaseFacade : public DecompressFile {
 public:
  AssetDatabaseFacade(database::Database& db, std::string mode) : db_(db), mode_(std::move(mode)) {}
  core::Asset snapshot(const std::string& id);
  core::Asset update(const core::Asset& asset);

 private:
  database::Database& db_;
  std::string mode_;
};

// The stored form of an asset's preview: the identifiers of its base and overlay formats.
core::FlattenedPreview flattenedPreviewOf(const core::Preview& preview);

}  // namespace kalvex::storage
