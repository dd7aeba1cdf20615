// Lets a client of the local API show a desktop notification through the notification service.
//
// Generic over the service: it needs `Task<void> init()` and
// `Task<void> send(const core::Notification&)`.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "core/model/notification.h"
#include "server/runtime/endpoint.h"

namespace kalvex::server {

template <class Service>
concept NotificationService = requires(Service& s, const core::Notification& n) {
  { s.init() } -> std::same_as<Task<void>>;
  { s.send(n) } -> std::same_as<Task<void>>;
};

template <NotificationService Service>
class NotificationsInternalServer {
 public:
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 1> routes{{
      {"local", "/notifications/local/send"},
  }};

  // Starts the service's initialisation without waiting for it.
  NotificationsInternalServer(asio::any_io_executor executor, Service& service) : service_(service) {
    asio::co_spawn(executor, service_.init(), asio::detached);
  }

  Router router;
  const std::vector<Endpoint>& endpoints() {
    if (!endpoints_) {
      endpoints_ = std::vector<Endpoint>{
          Endpoint::post(router, routeOf(routes, "local"), bindHandler(this, &NotificationsInternalServer::local)),
      };
    }
    return *endpoints_;
  }

  // Reads the body as a Notification, sends it and answers 200 with no body or content type.
  Task<Response> local(Request& request) {
    auto notification = record::fromJson<core::Notification>(request.json());
    co_await service_.send(notification);
    co_return Response::text(200, "", "");
  }

 private:
  Service& service_;
  std::optional<std::vector<Endpoint>> endpoints_;
};

}  // namespace kalvex::server
