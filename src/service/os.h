// The composition root: builds the service's object graph and boots it.
//
// The constructor makes only the directory finder, the device source, the free-port search and
// the start time. Every other member is built on its first read and kept for the life of the
// process; reading `runtime` builds the whole graph in one pass. Boot starts with the first
// listener of the state stream and publishes exactly one event there: a ServerState, or the
// failure that stopped it (a store that does not open, no port that can be bound, a member that
// cannot be built).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/database.h"
#include "ml/facades/asset_classify_facade.h"
#include "server/connectivity_internal_server.h"
#include "server/html_internal_server.h"
#include "server/loop_future.h"
#include "server/runtime.h"
#include "server/well_known_internal_server.h"
#include "service/directory_finder.h"
#include "service/state_stream.h"

namespace kalvex::service {

namespace asio = boost::asio;

class OS {
 public:
  explicit OS(asio::io_context& loop, DirectoryFinder& finder = DirectoryFinder::instance());
  OS(const OS&) = delete;
  OS& operator=(const OS&) = delete;

  // ---- members built by the constructor ----
  DirectoryFinder& finder() { return finder_; }
  // The free candidate ports, lowest first; the search runs in a background worker.
  server::LoopFuture<std::vector<uint16_t>>& availablePorts() { return availablePorts_; }
  std::chrono::steady_clock::time_point startTime() const { return startTime_; }

  // ---- members built on first read ----
  const std::string& ipV4();
  // The port the runtime listens on (the first free candidate it could bind).
  server::LoopFuture<uint16_t>& port();
  ml::AssetClassifyFacade& classification();
  database::Database& database();
  // The service identifier from ".identity/.os", once the store is open.
  server::LoopFuture<std::string>& os();
  server::WellKnownInternalServer& known();
  server::HtmlInternalServer& htmlServer();
  server::ConnectivityInternalServer& connectivity();
  server::RuntimeServer& runtime();

  // The state stream; its first listener starts boot.
  StateStream& stream();

  asio::awaitable<void> boot();
  asio::awaitable<void> onBooted();
  std::chrono::microseconds totalTime();

 private:
  void attach();

  asio::io_context& loop_;
  DirectoryFinder& finder_;
  server::LoopFuture<std::vector<uint16_t>> availablePorts_;
  std::chrono::steady_clock::time_point startTime_;

  std::optional<std::string> ipV4_;
  std::unique_ptr<ml::AssetClassifyFacade> classification_;
  std::shared_ptr<database::LanguageClassifier> languageClassifier_;
  std::unique_ptr<database::Database> database_;
  std::optional<server::LoopFuture<std::string>> os_;
  std::unique_ptr<server::WellKnownInternalServer> known_;
  std::unique_ptr<server::HtmlInternalServer> htmlServer_;
  std::unique_ptr<server::ConnectivityInternalServer> connectivity_;
  server::RuntimeServer* runtime_ = nullptr;
  std::unique_ptr<StateStream> controller_;
};

}  // namespace kalvex::service
