#include "service/connector_servers/connector_identity.h"

#include "database/uuid.h"
#include "service/device_info.h"
#include "service/identity_io.h"

namespace kalvex::service {

namespace {

server::Task<void> lookUp(database::Database& database, std::function<std::filesystem::path()> data,
                          std::string application, server::LoopFuture<std::string> result) {
  std::exception_ptr failure;
  try {
    co_await database.waitForOpen();
    // A new candidate every start; it reaches the disk only when the file is missing.
    result.setValue(readOrCreateIdentity(identityFile(data(), application), database::randomUuidV4(),
                                         DeviceInfo::machineName()));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) result.setError(failure);
}

}  // namespace

server::LoopFuture<std::string> lookUpConnectorIdentity(boost::asio::any_io_executor executor,
                                                        database::Database& database,
                                                        std::function<std::filesystem::path()> data,
                                                        std::string_view application) {
  server::LoopFuture<std::string> result;
  boost::asio::co_spawn(executor, lookUp(database, std::move(data), std::string(application), result),
                        boost::asio::detached);
  return result;
}

}  // namespace kalvex::service
