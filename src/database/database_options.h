// How the one store is opened and run: where its file lives, what the open asks of the host, and
// how long it waits for another program's lock.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/model/platform_enum.h"
#include "database/checkpointer.h"
#include "database/classifier.h"
#include "database/secret_box.h"
#include "database/write_lock.h"

namespace kalvex::database {

struct DatabaseOptions {
  // Read when first needed (the open, the upgrade); a failure fails the open.
  std::function<std::string()> machineName;
  std::function<std::filesystem::path()> dataDirectory;
  std::shared_ptr<LanguageClassifier> classifier;
  core::PlatformEnum platform = core::PlatformEnum::UNKNOWN;
  // Called once when the store file did not exist, before SQLite opens it.
  std::function<void()> onCreated;
  // Seals secret columns at rest; without it they are written in clear.
  std::shared_ptr<const SecretBox> secrets;
  // The place older Linux installations kept their data.
  std::filesystem::path linuxLegacyDirectory = "/tmp/Kalvex";
  // When the log is copied back into the store file (checkpointer.h).
  Checkpointer::Limits checkpoints;
  // How `write` waits for another program's lock (write_lock.h).
  WriteLock::Limits writeLock;
  // How long any other statement waits for such a lock once the store is open; the loop stops
  // meanwhile.
  std::chrono::milliseconds statementWait{10};
};

}  // namespace kalvex::database
