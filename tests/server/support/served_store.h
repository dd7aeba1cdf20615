// What every end-to-end server fixture sets up the same way: a fresh data directory, a store in
// it with secrets sealed by a key held in memory, and a runtime with the service's middlewares
// on an ephemeral loopback port.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "database/content_files.h"
#include "database/database.h"
#include "facades/assets_database_facade.h"
#include "facades/content/content_file.h"
#include "facades/package/package.h"
#include "facades/secrets/sealing_key.h"
#include "server/runtime/pipeline.h"
#include "server/runtime/runtime.h"
#include "server/support/loop_thread.h"

namespace kalvex::server::testing {

// A new, empty directory under the system's temporary directory; the fixture removes it.
inline std::filesystem::path freshDataDirectory(const std::string& prefix) {
  std::random_device rd;
  auto data = std::filesystem::temp_directory_path() /
              (prefix + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(data);
  return data;
}

// The store file that a store in `data` keeps.
inline std::filesystem::path storeFileIn(const std::filesystem::path& data) { return data / "Kalvex" / "db.sqlite"; }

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

// The bare work of creating `assets` in `db`, on its loop, in one transaction: each format's text
// gzipped into its content file, then the rows; for filling a store fast, without classification.
inline void storeAssetsDirectly(database::Database& db, storage::AssetsDatabaseFacade& facade,
                                const std::vector<core::Asset>& assets) {
  db.transaction([&] {
    for (const auto& stored : assets) {
      for (const auto& f : stored.formats->iterable) {
        const std::string& text = *f.fragment->string->raw;
        // Written as creation writes new content files (see writeWholeFile).
        database::writeWholeFile(storage::contentFilePath(db.dataDirectory().string(), *f.id),
                                 database::gzipCompress(std::vector<uint8_t>(text.begin(), text.end())), false);
      }
      facade.create(stored);
    }
  });
}

// Runs a fixture's `build` on `loop` (it sets `listener`) and waits for the port it is bound to;
// the build at most until `deadline`.
template <class Build>
uint16_t listenOn(LoopThread& loop, Build build, const std::unique_ptr<RuntimeListener>& listener,
                  std::chrono::seconds deadline = kTestDeadline) {
  loop.call(
      [&] {
        build();
        return 0;
      },
      deadline);
  return loop.run(listener->boundPort.get());
}

// Empties the content file of `format` in `data`, and drops what is kept of its content, as
// after a start: the next read of it meets the damaged file.
inline void damageContentFile(LoopThread& loop, const std::filesystem::path& data, const std::string& format) {
  std::ofstream(storage::contentFilePath(data.string(), format), std::ios::trunc);
  loop.call([&] {
    storage::Package::forgetContent(format);
    return 0;
  });
}

}  // namespace kalvex::server::testing
