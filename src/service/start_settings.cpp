#include "service/start_settings.h"

#include "common/install_layout.h"
#include "service/env_conf.h"

namespace kalvex::service {

std::filesystem::path defaultSettingsFile() { return bundleDirectory() / kDefaultSettingsName; }

std::vector<SettingsFile> settingsFilesOfStart(const std::filesystem::path& named, const EnvMap& process) {
  std::vector<SettingsFile> files;
  if (!named.empty()) {
    // Named in full, so that a message about it says which file is meant wherever it is read.
    std::error_code error;
    const auto full = std::filesystem::absolute(named, error);
    files.push_back({error ? named : full, true});
  } else if (auto usual = defaultEnvFilePath(process); !usual.empty()) {
    files.push_back({std::move(usual), false});
  }
  files.push_back({defaultSettingsFile(), false});
  return files;
}

void checkStartSettings(const std::filesystem::path& userFile) {
  const auto& mode = EnvConf::dbMode();
  if (mode == "LOCAL") return;
  const std::string source = Environment::sourceOf("dbMode");
  if (source.empty()) {
    throw EnvConf::ConfigurationError(
        "dbMode", "is not set: the default settings " + defaultSettingsFile().string() +
                      " are missing or do not set it. Add the line dbMode=LOCAL to " + userFile.string() + ".");
  }
  // An empty value counts as not set, but it hides the default all the same.
  const std::string given = mode ? "is \"" + *mode + "\"" : "is empty";
  throw EnvConf::ConfigurationError("dbMode", given + " in " + source +
                                                  ", but only LOCAL is served. Change it to dbMode=LOCAL there, or "
                                                  "remove it to use the default.");
}

}  // namespace kalvex::service
