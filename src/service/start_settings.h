// The settings files a start reads and the settings it cannot start without.
//
// Lowest priority last: the process environment, then the user's file (the one named with
// --env-file, else $XDG_CONFIG_HOME/Kalvex/.env), then the defaults installed with the program
// (<bundle>/defaults.env, found from the executable like the models). The user's file is
// optional unless named on the command line, so a first start needs nothing of the user's.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "service/env_file.h"

namespace kalvex::service {

inline constexpr const char* kDefaultSettingsName = "defaults.env";

// <bundle>/defaults.env
std::filesystem::path defaultSettingsFile();

// The files of a start, in the order they are read. `named`: the file given with --env-file
// (required), or empty for the user's usual file (optional).
std::vector<SettingsFile> settingsFilesOfStart(const std::filesystem::path& named, const EnvMap& process);

// Fails with EnvConf::ConfigurationError, whose text names the key, where its value came from
// and what to change, when the loaded settings cannot serve: "dbMode" unset or not "LOCAL".
// `userFile` is where a user puts settings of their own.
void checkStartSettings(const std::filesystem::path& userFile);

}  // namespace kalvex::service
