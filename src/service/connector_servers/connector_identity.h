// A connector's stable identifier: the identity file ".<application name>" in the data
// directory's "Kalvex/.identity" folder, created on the first start with a new UUID and the
// machine name, and read back on every later one.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "database/database.h"
#include "common/loop/loop_future.h"

namespace kalvex::service {

// The identity file itself failed: the store opened, but the file could be neither read nor
// written.
class IdentityFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Starts the lookup: it waits for the store to open (its migrations move identity files), then
// reads or creates the file. Fails with the store's own failure when the store does not open
// (no file is looked at then), and with IdentityFileError when the file fails.
server::LoopFuture<std::string> lookUpConnectorIdentity(boost::asio::any_io_executor executor,
                                                        database::Database& database,
                                                        std::function<std::filesystem::path()> data,
                                                        std::string_view application);

}  // namespace kalvex::service
