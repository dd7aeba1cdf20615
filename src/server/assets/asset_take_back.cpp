/*
 * Runs the writes that follow an asset's creation. If they throw, it asks the assets API to delete
 * that asset, then rethrows the original failure.
 */
#include "server/assets/asset_take_back.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <stdexcept>

namespace kalvex::server {

Task<void> takeBackIfRefused(core::AssetsApi& assets, std::string id, std::string_view creator, Task<void> laterWrites) {
  const std::string who(creator);
  std::exception_ptr failure;
  try {
    co_await std::move(laterWrites);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  try {
    const core::ApiAnswer answer =
        co_await assets.delegate().transport().send("/assets/" + id + "/delete", {}, {}, {}, "POST", {});
    // Any status other than 200 counts as refused and is only logged; the earlier failure is
    // rethrown either way.
    if (answer.status != 200) throw std::runtime_error("the deletion answered " + std::to_string(answer.status));
  } catch (const std::exception& e) {
    spdlog::error("{}: the asset {} of a failed creation could not be taken back: {}", who, id, e.what());
  }
  std::rethrow_exception(failure);
}

}  // namespace kalvex::server
