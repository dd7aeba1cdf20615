/*
 * Maps application and session records to their rows and back, each method first requiring local
 * mode, then reading or writing through the database and packaging the row it reads back.
 * Registration looks an application up and updates only its version, falling back to inserting a
 * new row when the lookup or update fails; updates overwrite the stored row's fields and report,
 * without failing, when no row changed.
 */
#include "facades/application_facades.h"

#include "common/console_line.h"
#include "facades/facade_error.h"
#include "facades/package/package.h"

namespace kalvex::storage {

using database::MoorApplication;
using database::MoorSession;

std::vector<core::Application> ApplicationsDatabaseFacade::snapshot() {
  requireLocal(mode_, "Cloud not implemented yet. ApplicationsDatabaseFacade(snapshot)");
  std::vector<core::Application> out;
  for (const auto& row : db_.allApplications()) out.push_back(Package::application(row, mode_));
  return out;
}

core::Application ApplicationsDatabaseFacade::registerApplication(const core::Application& application) {
  requireLocal(mode_, "Cloud not implemented yet. ApplicationsDatabaseFacade(create)");
  // Every member has a wire string, so the mapping failure of the original cannot occur here.
  const MoorApplication given{.id = *application.id,
                              .name = std::string(record::wireOf(*application.name)),
                              .version = *application.version,
                              .platform = std::string(record::wireOf(*application.platform)),
                              .onboarded = *application.onboarded,
                              .privacy = *application.privacy};
  try {
    const MoorApplication found = db_.applicationExists(given);
    // Same version: the stored row is answered as is, with none of the other given fields applied.
    if (found.version == *application.version) return Package::application(found, mode_);
    // Any other version replaces only the version; name, platform, onboarded and privacy stay as
    // stored.
    auto row = db_.getApplication(found.id);
    row.version = *application.version;
    db_.updateApplication(row);
    return Package::application(db_.getApplication(found.id), mode_);
  } catch (const std::exception& e) {
    rethrowIfAnswered();  // registering again would meet the same store
    printLine("error caught from db." + textForm(e));
    // The new row is stored with onboarded false whatever was given, and privacy left at the row's
    // default.
    db_.registerApplication(MoorApplication{
        .id = given.id, .name = given.name, .version = given.version, .platform = given.platform, .onboarded = false});
    return Package::application(db_.getApplication(given.id), mode_);
  }
}

core::Application ApplicationDatabaseFacade::snapshot(const std::string& id) {
  requireLocal(mode_, "Cloud not implemented yet. ApplicationDatabaseFacade(snapshot)");
  return Package::application(db_.getApplication(id), mode_);
}

core::Application ApplicationDatabaseFacade::update(const core::Application& application) {
  requireLocal(mode_, "Cloud not implemented yet. ApplicationDatabaseFacade(update)");
  auto row = db_.getApplication(*application.id);
  row.version = *application.version;
  row.name = std::string(record::wireOf(*application.name));
  row.platform = std::string(record::wireOf(*application.platform));
  row.onboarded = *application.onboarded;
  row.privacy = *application.privacy;
  if (!db_.updateApplication(row)) printLine("No rows were affected by this operation.");
  return Package::application(db_.getApplication(*application.id), mode_);
}

core::Session SessionsDatabaseFacade::create(const core::Session& session) {
  requireLocal(mode_, "Cloud not implemented yet. SessionsDatabaseFacade(create)");
  // Taken once, before the step, as the opening time for a session given none.
  const DateTime now = DateTime::now().toLocal();
  return wrapFailure("SessionsDatabaseFacade Failed to Create a new Session. Error: ", [&] {
    MoorSession row{.id = *session.id, .opened = session.opened->value.value_or(now)};
    // The closing time is copied only when a closed timestamp is given; its value may still be
    // empty.
    if (session.closed) row.closed = session.closed->value;
    db_.createSession(row);
    return Package::session(db_.getSession(*session.id), mode_);
  });
}

core::Session SessionDatabaseFacade::snapshot(const std::string& id) {
  requireLocal(mode_, "Cloud not implemented yet. SessionDatabaseFacade(_packageSession)");
  return Package::session(db_.getSession(id), mode_);
}

core::Session SessionDatabaseFacade::update(const core::Session& session) {
  requireLocal(mode_, "Cloud not implemented yet. SessionDatabaseFacade(update)");
  auto row = db_.getSession(*session.id);
  // Only times that are given replace the stored ones; a session already closed cannot be reopened
  // here.
  if (session.opened->value) row.opened = *session.opened->value;
  if (session.closed && session.closed->value) row.closed = session.closed->value;
  if (!db_.updateSession(row)) printLine("No rows were affected by this operation.");
  return Package::session(db_.getSession(*session.id), mode_);
}

}  // namespace kalvex::storage
