// What every end-to-end server fixture sets up the same way: a fresh data directory, a store in
// it with secrets sealed by a key held in memory, and a runtime with the service's middlewares
// on an ephemeral loopback port.
#pragma once

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "database/database.h"
#include "facades/secrets/sealing_key.h"
#include "server/runtime/pipeline.h"
#include "server/runtime/runtime.h"

namespace kalvex::server::testing {

// A new, empty directory under the system's temporary directory; the fixture removes it.
inline std::filesystem::path freshDataDirectory(const std::string& prefix) {
  std::random_device rd;
  auto data = std::filesystem::temp_directory_path() /
              (prefix + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(data);
  return data;
}

// A store in `data`, not yet opened, run on `loop`, sealing with `secrets`; a write waits up to
// `writeLock.wait` for another program's lock.
inline std::unique_ptr<database::Database> testStore(asio::io_context& loop, const std::filesystem::path& data,
                                                     std::shared_ptr<database::SecretBox> secrets,
                                                     database::Checkpointer::Limits checkpoints = {},
                                                     database::WriteLock::Limits writeLock = {}) {
  database::DatabaseOptions o;
  o.checkpoints = checkpoints;
  o.writeLock = writeLock;
  o.machineName = [] { return std::string("test-machine"); };
  o.dataDirectory = [data] { return data; };
  o.linuxLegacyDirectory = data / "legacy" / "Kalvex";
  o.secrets = std::move(secrets);
  return std::make_unique<database::Database>(loop, std::move(o));
}

// The same with the key kept in `keys` (made there when missing).
inline std::unique_ptr<database::Database> testStore(asio::io_context& loop,
                                                     const std::filesystem::path& data,
                                                     storage::MemoryKeyStore& keys,
                                                     database::Checkpointer::Limits checkpoints = {},
                                                     database::WriteLock::Limits writeLock = {}) {
  return testStore(loop, data, std::make_shared<database::SecretBox>(storage::loadOrCreateSealingKey(keys)),
                   checkpoints, writeLock);
}

// The servers behind the service's middlewares, listening on a free loopback port.
inline std::unique_ptr<RuntimeListener> serviceListener(asio::any_io_executor executor,
                                                        std::vector<ServerMount> servers,
                                                        OriginPolicy origins = {}, uint16_t port = 0) {
  Runtime runtime;
  runtime.port = LoopFuture<std::vector<uint16_t>>::ready({port});
  runtime.servers = std::move(servers);
  runtime.middlewares = serviceMiddlewares({.origins = std::move(origins)});
  return std::make_unique<RuntimeListener>(executor, std::move(runtime));
}

}  // namespace kalvex::server::testing
