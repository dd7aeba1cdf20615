/*
 * Renames rows named UE to the ULTRA_EDIT wire name. It then copies the identity file from the old
 * name to the new one and queues the old file for deletion after commit.
 */
#include "database/migrations/migration_20.h"

#include <filesystem>

#include "core/model/application_name_enum.h"
#include "database/migrations/application_names.h"

namespace kalvex::database {

void Migration20::run() {
  namespace fs = std::filesystem;
  const std::string ultraEdit(record::wireOf(core::ApplicationNameEnum::ULTRA_EDIT));
  NameChanges changes;
  for (const auto& row : allApplicationRows(m_)) {
    auto id = row.text("id"), name = row.text("name");
    if (id && name && *name == "UE") changes.emplace_back(*id, ultraEdit);
  }
  renameApplications(m_, changes);
  fs::path old = m_.identityFile("UE");
  // Without an old identity file, only the rename happens.
  if (!fs::exists(old)) return;
  fs::copy_file(old, m_.identityFile(ultraEdit), fs::copy_options::overwrite_existing);
  m_.deleteAfterCommit.push_back(old);
}

}  // namespace kalvex::database
