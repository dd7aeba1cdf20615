// Application and session facades. An application is identified for registration by its name
// and platform, not its id; a session is one period of use with an optional closing time.
#pragma once

#include <string>
#include <vector>

#include "core/model/application.h"
#include "core/model/session.h"
#include "database/database.h"

namespace kalvex::storage {

class ApplicationsDatabaseFacade {
 public:
  ApplicationsDatabaseFacade(database::Database& db, std::string mode) : db_(db), mode_(std::move(mode)) {}
  std::vector<core::Application> snapshot();
  // Finds the application by name and platform and brings its version up to date, or stores it.
  core::Application registerApplication(const core::Application& application);

 private:
  database::Database& db_;
  std::string mode_;
};

class ApplicationDatabaseFacade {
 public:
  ApplicationDatabaseFacade(database::Database& db, std::string mode) : db_(db), mode_(std::move(mode)) {}
  core::Application snapshot(const std::string& id);
  core::Application update(const core::Application& application);

 private:
  database::Database& db_;
  std::string mode_;
};

class SessionsDatabaseFacade {
 public:
  SessionsDatabaseFacade(database::Database& db, std::string mode) : db_(db), mode_(std::move(mode)) {}
  core::Session create(const core::Session& session);

 private:
  database::Database& db_;
  std::string mode_;
};

class SessionDatabaseFacade {
 public:
  SessionDatabaseFacade(database::Database& db, std::string mode) : db_(db), mode_(std::move(mode)) {}
  core::Session snapshot(const std::string& id);
  core::Session update(const core::Session& session);

 private:
  database::Database& db_;
  std::string mode_;
};

}  // namespace kalvex::storage
