/*
 * Resolves a connector's identifier in the background: lookUpConnectorIdentity spawns lookUp onto
 * the executor and returns its LoopFuture at once, and lookUp waits for the store to open before
 * reading or creating the identity file.
 */
#include "service/connector_servers/connector_identity.h"

#include "database/uuid.h"
#include "service/device_info.h"
#include "service/identity_io.h"

namespace kalvex::service {

namespace {

server::Task<std::string> lookUp(database::Database& database, std::function<std::filesystem::path()> data,
                                 std::string application) {
  co_await database.waitForOpen();
  try {
    // A new candidate every start; it reaches the disk only when the file is missing.
    co_return readOrCreateIdentity(identityFile(data(), application), database::randomUuidV4(),
                                   DeviceInfo::machineName());
  } catch (const std::exception& e) {
    // File failures become IdentityFileError, while a store failure from waitForOpen, which sits
    // outside the try, passes through unchanged.
    throw IdentityFileError(e.what());
  }
}

}  // namespace

server::LoopFuture<std::string> lookUpConnectorIdentity(boost::asio::any_io_executor executor,
                                                        database::Database& database,
                                                        std::function<std::filesystem::path()> data,
                                                        std::string_view application) {
  server::LoopFuture<std::string> result;
  // The database is captured by reference, so it must outlive the lookup.
  server::spawnInto(executor, result, [&database, data = std::move(data), application = std::string(application)] {
    return lookUp(database, data, application);
  });
  return result;
}

}  // namespace kalvex::service
