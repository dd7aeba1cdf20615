// A connector's stable identifier: the identity file ".<application name>" in the data
// directory's "Kalvex/.identity" folder, created on the first start with a new UUID and the
// machine name, and read back on every later one.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "database/database.h"
#include "common/loop/loop_future.h"

namespace kalvex::service {

// Starts the lookup: it waits for the store to open (its migrations move identity files), then
// reads or creates the file. Fails when the file can be neither read nor written.
server::LoopFuture<std::string> lookUpConnectorIdentity(boost::asio::any_io_executor executor,
                                                        database::Database& database,
                                                        std::function<std::filesystem::path()> data,
                                                        std::string_view application);

}  // namespace kalvex::service
