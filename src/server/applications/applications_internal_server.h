// The client applications (editor, IDE and browser plug-ins) that talk to the service, and
// their sessions of use: registration, opening and closing sessions, reading either back.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/applications_api.h"
#include "database/database.h"
#include "facades/application_facades.h"
#include "server/runtime/endpoint.h"
#include "common/loop/loop_future.h"

namespace kalvex::server {

class ApplicationsInternalServer {
 public:
  // The two engagement routes are named for the clients but not served.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> routes{{
      {"keyboard_engagement_event", "/applications/usage/engagement/keyboard"},
      {"interaction_engagement_event", "/applications/usage/engagement/interaction"},
      {"register", "/applications/register"},
      {"open_session", "/applications/session/open"},
      {"close_session", "/applications/session/close"},
      {"session", "/applications/sessions/<session>"},
      {"application", "/applications/<application>"},
  }};

  ApplicationsInternalServer(database::Database& database, storage::ApplicationsDatabaseFacade& applications,
                             storage::ApplicationDatabaseFacade& application,
                             storage::SessionsDatabaseFacade& sessions, storage::SessionDatabaseFacade& session,
                             LoopFuture<std::shared_ptr<core::ApplicationsApi>> applicationsApi);

  Router router;
  const std::vector<Endpoint>& endpoints();

  // A known identifier gets the new version; an unknown one is stored, not onboarded.
  Task<core::Application> registerApplication(Request& request);
  // Reads no body: a new session, opened now.
  Task<core::Session> openSession(Request& request);
  // The body is the session's identifier as a JSON text; closing again moves the closing time.
  Task<core::Session> closeSession(Request& request);
  Task<core::Session> session(Request& request);
  Task<core::Application> application(Request& request);

  LoopFuture<std::shared_ptr<core::ApplicationsApi>> applicationsApi() const { return applicationsApi_; }

 private:
  database::Database& database_;
  storage::ApplicationsDatabaseFacade& applications_;
  storage::ApplicationDatabaseFacade& application_;
  storage::SessionsDatabaseFacade& sessions_;
  storage::SessionDatabaseFacade& session_;
  LoopFuture<std::shared_ptr<core::ApplicationsApi>> applicationsApi_;
  std::optional<std::vector<Endpoint>> endpoints_;
};

}  // namespace kalvex::server
