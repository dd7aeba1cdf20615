/*
 * Turns a notification click into a reaction: the payload is printed, and the sign-in payload
 * spawns the OS API's sign-in detached, so the click completes at once with an empty string.
 */
#include "service/notification_reactions.h"
#include "common/console_line.h"

#include <spdlog/spdlog.h>


namespace kalvex::service {
namespace {

server::Task<void> signIn(server::LoopFuture<std::shared_ptr<core::OSApi>> osApi) {
  try {
    std::shared_ptr<core::OSApi> api = co_await osApi.get();
    co_await api->signIntoOS();
  } catch (const std::exception& e) {
    spdlog::error("The sign-in started from a notification failed: {}", e.what());
  }
}

server::Task<std::string> react(server::LoopFuture<std::shared_ptr<core::OSApi>> osApi,
                                std::optional<std::string> payload) {
  printLine("A Notification was clicked, Data sent:: " + payload.value_or("null"));
  if (payload == kLaunchAuthPayload) {
    const auto executor = co_await server::asio::this_coro::executor;
    // Detached, the sign-in outlives this reaction; its failures, including a failed API future,
    // are only logged inside signIn.
    server::asio::co_spawn(executor, signIn(osApi), server::asio::detached);
  }
  co_return std::string();
}

}  // namespace

LocalNotifications::Reactions signInOnClick(server::LoopFuture<std::shared_ptr<core::OSApi>> osApi) {
  return [osApi](std::optional<std::string> payload) { return react(osApi, std::move(payload)); };
}

}  // namespace kalvex::service
