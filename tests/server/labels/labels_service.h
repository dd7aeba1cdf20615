// The tag, website and share servers on a real store in a fresh temporary data directory,
// served by a real runtime (the service's middlewares) on an ephemeral loopback port, beside
// the real asset and format servers that their loopback calls reach.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "core/api/loopback_api_client.h"
#include "database/database.h"
#include "facades/assets_database_facade.h"
#include "facades/content/content_file.h"
#include "facades/format_database_facade.h"
#include "facades/formats_database_facade.h"
#include "facades/label_facades.h"
#include "facades/package/package.h"
#include "facades/records.h"
#include "facades/secrets/sealing_key.h"
#include "facades/share_facades.h"
#include "facades/user_facades.h"
#include "ml/facades/asset_classify_facade.h"
#include "server/asset/asset_internal_server.h"
#include "server/format/format_internal_server.h"
#include "server/runtime/pipeline.h"
#include "server/runtime/runtime.h"
#include "server/shares/share_internal_server.h"
#include "server/shares/shares_internal_server.h"
#include "server/support/http_call.h"
#include "server/support/loop_thread.h"
#include "server/support/served_store.h"
#include "server/tags/tag_internal_server.h"
#include "server/tags/tags_internal_server.h"
#include "server/websites/website_internal_server.h"
#include "server/websites/websites_internal_server.h"

namespace kalvex::server::testing {

// Owns one test service end to end. The constructor makes the data directory and clears the format
// cache. It then listens, which runs build() on the loop. Only after the port is known does it
// create the loopback transport and fill the four API futures, because the transport needs port_.
// The servers receive those futures in build(), so they must not be read before the constructor
// returns. Every store and facade access goes through loop_, as seedAsset and onLoop do.
class LabelsService {
 public:
  // `writeLock`: how long a write waits for another program's lock on the store.
  explicit LabelsService(database::WriteLock::Limits writeLock = {}) : writeLock_(writeLock) {
    data_ = freshDataDirectory("kalvex-labels-");
    // The cache is reached through a static accessor and keyed by format id, and every service
    // seeds ids such as "a1-f". Without this reset, an entry left by an earlier service in the
    // same process, whose store was another directory, could be served here.
    storage::FormatsDatabaseFacade::cache() =
        storage::FormatsCache{};  // content is cached by format id
    // build() runs on the loop thread and creates the store, facades, classifier, servers and
    // listener; the port returned here is the one every call() and loopback client uses.
    port_ = listenOn(loop_, [this] { build(); }, listener_);
    // Runs on the loop thread and waits for the result; the lambda returns 0 only because call()
    // yields a value.
    loop_.call([this] {
      transport_ = core::makeLoopbackApiClient(static_cast<uint16_t>(port_));
      assetApi_.setValue(std::make_shared<core::AssetApi>(*transport_));
      formatApi_.setValue(std::make_shared<core::FormatApi>(*transport_));
      tagApi_.setValue(std::make_shared<core::TagApi>(*transport_));
      websiteApi_.setValue(std::make_shared<core::WebsiteApi>(*transport_));
      return 0;
    });
  }

  // Teardown runs in two loop calls: first the listener and the servers, which hold references to
  // the facades and database, then the facades and the database they read. The directory is
  // removed last, with errors swallowed into ec.
  ~LabelsService() {
    loop_.call([this] {
      listener_.reset();
      servers_.reset();
      return 0;
    });
    loop_.call([this] {
      facades_.reset();
      database_.reset();
      return 0;
    });
    std::error_code ec;
    std::filesystem::remove_all(data_, ec);
  }

  HttpResult call(const std::string& method, const std::string& target,
                  const std::string& body = "") {
    // Sends a JSON content type only with a non-empty body, so a bodiless POST such as a delete
    // goes out with no content type.
    return httpCall(port_, method, target,
                    body.empty() ? std::vector<std::string>{}
                                 : std::vector<std::string>{"Content-Type: application/json"},
                    body);
  }

  unsigned port() const { return port_; }

  // Stores an asset with one code fragment "<asset>-f" (its content file included).
  void seedAsset(const std::string& asset) {
    // Captures by reference, which holds only because call() waits. For asset "a1" it writes the
    // content "print('hi')" to the content file of format "a1-f" before storing the asset record
    // that names that format.
    loop_.call([&] {
      const std::string formatId = formatOf(asset);
      storage::writeContentFile(storage::contentFilePath(data_.string(), formatId), "print('hi')");
      using storage::testing::format;
      facades_->assets.create(storage::testing::asset(
          asset, {format(formatId, asset, core::ClassificationGenericEnum::CODE, "py")}));
      return 0;
    });
  }
  static std::string formatOf(const std::string& asset) { return asset + "-f"; }
  std::filesystem::path storeFile() const { return storeFileIn(data_); }
  // Damages the content file of the asset's format (damageContentFile).
  void damageContent(const std::string& asset) { damageContentFile(loop_, data_, formatOf(asset)); }

  // Runs f(facades, database) on the loop and returns its result.
  template <class F>
  auto onLoop(F f) {
    // The facades and database live on the loop thread, so tests reach them only through here; f
    // runs there and its result is carried back.
    return loop_.call([&] { return f(*facades_, *database_); });
  }

  // All eleven facades share one database and one mode; build() creates them once with "LOCAL",
  // and both the servers and onLoop use this same instance.
  struct Facades {
    Facades(database::Database& db, const std::string& mode)
        : assets(db, mode),
          asset(db, mode),
          formats(db, mode),
          format(db, mode),
          tags(db, mode),
          tag(db, mode),
          websites(db, mode),
          website(db, mode),
          currentUser(db, mode),
          shares(db, mode),
          share(db, mode) {}
    storage::AssetsDatabaseFacade assets;
    storage::AssetDatabaseFacade asset;
    storage::FormatsDatabaseFacade formats;
    storage::FormatDatabaseFacade format;
    storage::TagsDatabaseFacade tags;
    storage::TagDatabaseFacade tag;
    storage::WebsitesDatabaseFacade websites;
    storage::WebsiteDatabaseFacade website;
    storage::CurrentUserDatabaseFacade currentUser;
    storage::SharesDatabaseFacade shares;
    storage::ShareDatabaseFacade share;
  };

 private:
  // Takes the service itself to pass its loop executor, its still-unfilled API futures and
  // classification_, which must already be loaded; build() keeps that order.
  struct Servers {
    Servers(database::Database& db, Facades& f, LabelsService& s)
        : asset(db, f.asset, s.formatApi_, s.assetApi_),
          format(s.loop_.executor(), db, f.format, s.formatApi_, s.assetApi_, *s.classification_),
          tags(db, f.tags, s.assetApi_, s.tagApi_, s.formatApi_, f.format, f.asset, f.assets),
          tag(db, f.tag, s.tagApi_, s.assetApi_, s.formatApi_, f.format, f.asset),
          websites(db, f.websites, s.assetApi_, s.websiteApi_, s.formatApi_, f.format, f.asset, f.assets),
          website(db, f.website, s.websiteApi_, s.assetApi_, s.formatApi_, f.format, f.asset),
          shares(db, f.currentUser, f.shares, f.share, f.assets),
          share(db, f.share) {}
    AssetInternalServer asset;
    FormatInternalServer format;
    TagsInternalServer tags;
    TagInternalServer tag;
    WebsitesInternalServer websites;
    WebsiteInternalServer website;
    SharesInternalServer shares;
    ShareInternalServer share;
  };

  void build() {
    // The store opens in the fresh directory with the in-memory key store and the caller's
    // write-lock limits. The application record is stored before any facade or server exists.
    database_ = testStore(loop_.io(), data_, keys_, {}, writeLock_);
    database_->open();
    storage::testing::storeApplication(*database_);
    facades_ = std::make_unique<Facades>(*database_, "LOCAL");
    // Loaded from the bundle two directories above the test data, before servers_, because the
    // format server is given *classification_.
    classification_ =
        ml::AssetClassifyFacade::fromBundle(std::filesystem::path(KALVEX_TEST_DATA) / ".." / "..");
    servers_ = std::make_unique<Servers>(*database_, *facades_, *this);
    // All eight servers are mounted on one listener, so the tag, website and share handlers'
    // loopback calls to asset and format routes reach this same port.
    listener_ =
        serviceListener(loop_.executor(),
                        {mount(servers_->tags), mount(servers_->tag), mount(servers_->websites),
                         mount(servers_->website), mount(servers_->shares), mount(servers_->share),
                         mount(servers_->asset), mount(servers_->format)});
  }

  database::WriteLock::Limits writeLock_;
  std::filesystem::path data_;
  LoopThread loop_;
  storage::MemoryKeyStore keys_;
  std::unique_ptr<database::Database> database_;
  std::unique_ptr<Facades> facades_;
  std::unique_ptr<ml::AssetClassifyFacade> classification_;
  // Filled only in the constructor after listening; each server holds these futures from build()
  // onward.
  LoopFuture<std::shared_ptr<core::AssetApi>> assetApi_;
  LoopFuture<std::shared_ptr<core::FormatApi>> formatApi_;
  LoopFuture<std::shared_ptr<core::TagApi>> tagApi_;
  LoopFuture<std::shared_ptr<core::WebsiteApi>> websiteApi_;
  std::unique_ptr<core::LoopbackApiClient> transport_;
  std::unique_ptr<Servers> servers_;
  std::unique_ptr<RuntimeListener> listener_;
  // Zero until listenOn returns.
  unsigned port_ = 0;
};

}  // namespace kalvex::server::testing
