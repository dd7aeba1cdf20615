// Applications, sessions and user profiles: one row into one record, without further reads.
#include "core/model/application_name_enum.h"
#include "core/model/platform_enum.h"
#include "core/model/privacy_enum.h"
#include "facades/facade_error.h"
#include "facades/package/package.h"

namespace kalvex::storage {

// Name and platform must each parse, and privacy must be present; if any of these fails, the error
// lists all three raw values, with privacy shown as null when it is absent.
core::Application Package::application(const MoorApplication& row, std::string_view mode) {
  requireLocal(mode, "Cloud not implemented yet. PackageApplication(_packageApplication)");
  // Both parses give optionals, and both are checked below before either is dereferenced.
  auto name = record::fromWire<core::ApplicationNameEnum>(row.name);
  auto platform = record::fromWire<core::PlatformEnum>(row.platform);
  if (!name || !platform || !row.privacy) {
    throw FacadeError("An Error Occurred Mapping application.name(" + row.name + ") or application.platform(" +
                      row.platform + ") or application.privacy(" +
                      (row.privacy ? record::enumText(*row.privacy) : std::string("null")) +
                      ") within PackageApplication.");
  }
  // Version and onboarded are copied as stored, with no check.
  return core::Application{.id = row.id,
                           .name = *name,
                           .version = row.version,
                           .platform = *platform,
                           .onboarded = row.onboarded,
                           .privacy = *row.privacy};
}

// Opened is required; closed is qualified to reach the optional overload, so an open session has
// no closed stamp.
core::Session Package::session(const MoorSession& row, std::string_view mode) {
  requireLocal(mode, "Cloud not implemented yet. PackageSession(_packageSession)");
  core::Session out;
  out.id = row.id;
  out.opened = groupedTimestamp(row.opened, mode);
  out.closed = storage::groupedTimestamp(row.closed, mode);
  return out;
}

core::UserProfile Package::userProfile(std::string_view mode, const MoorUser& row) {
  requireLocal(mode, "Cloud not implemented yet. PackageUser(_packageUser)");
  // Profiles carry a fixed readable text, not a relative time.
  auto stamp = [](const std::optional<DateTime>& v) -> std::optional<core::GroupedTimestamp> {
    if (!v) return std::nullopt;
    return core::GroupedTimestamp{.value = *v, .readable = "add readable here."};
  };
  // Every field is copied from the row without parsing.
  core::UserProfile out;
  out.picture = row.picture;
  out.email = row.email;
  out.created = stamp(row.created_at);
  out.updated = stamp(row.updated_at);
  out.username = row.username;
  out.id = row.id;
  out.name = row.name;
  out.aesthetics = row.aesthetics;
  return out;
}

}  // namespace kalvex::storage
