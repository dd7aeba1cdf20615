// The environment file: KEY=VALUE lines merged with the process environment.
//
// The process environment comes first and wins; within the file the first definition of a key
// wins. Values from the process environment are taken exactly as they are (no quote, comment or
// "$" handling), because the shell has already done that work. File lines follow dotenv rules:
// comments, optional "export", single or double quotes, and $NAME / ${NAME} interpolation of
// earlier entries.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvex::service {

using EnvMap = std::map<std::string, std::string>;

// Reads the lines of `text` on top of `earlier` (whose entries win and can be interpolated).
EnvMap parseEnvFile(std::string_view text, EnvMap earlier = {});

// The process environment as a map.
EnvMap processEnvironment();

// One settings file of a start. A required one must be a file that holds something; an optional
// one that is missing, empty or a folder is passed over.
struct SettingsFile {
  std::filesystem::path path;
  bool required = true;
};

// The process-wide environment map, filled once by load() and read by key afterwards.
class Environment {
 public:
  // Empties the map, reads `files` in their order under `process` (the process environment
  // wins, then the first file that defines a key) and marks the map loaded. A required file
  // that is missing, empty or a folder fails with a std::runtime_error naming it.
  static void load(const std::vector<SettingsFile>& files, const EnvMap& process);
  static void load(const std::filesystem::path& file, const EnvMap& process) {
    load(std::vector<SettingsFile>{{file, true}}, process);
  }
  // Fails with NotInitializedError until a load has succeeded.
  static const EnvMap& map();
  static bool isLoaded();
  // Where the loaded value of `key` came from: the path of its file, or kFromEnvironment; empty
  // when the key is not set.
  static std::string sourceOf(std::string_view key);
  // The loaded keys that a settings file gave (not the process environment), each with its file.
  static std::vector<std::pair<std::string, std::string>> keysFromFiles();
  static constexpr const char* kFromEnvironment = "the environment";
};

class NotInitializedError : public std::logic_error {
 public:
  NotInitializedError() : std::logic_error("The environment has not been loaded") {}
};

// Where the environment file lives by default: $XDG_CONFIG_HOME/Kalvex/.env, else
// ~/.config/Kalvex/.env. Empty when neither variable is set.
std::filesystem::path defaultEnvFilePath(const EnvMap& process);

}  // namespace kalvex::service
