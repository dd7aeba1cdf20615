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

namespace kalvex::service {

using EnvMap = std::map<std::string, std::string>;

// Reads the lines of `text` on top of `earlier` (whose entries win and can be interpolated).
EnvMap parseEnvFile(std::string_view text, EnvMap earlier = {});

// The process environment as a map.
EnvMap processEnvironment();

// The process-wide environment map, filled once by load() and read by key afterwards.
class Environment {
 public:
  // Empties the map, reads `file` (missing or empty fails with a std::runtime_error), merges it
  // under `process` and marks the map loaded.
  static void load(const std::filesystem::path& file, const EnvMap& process);
  // Fails with NotInitializedError until a load has succeeded.
  static const EnvMap& map();
  static bool isLoaded();
};

class NotInitializedError : public std::logic_error {
 public:
  NotInitializedError() : std::logic_error("The environment has not been loaded") {}
};

// Where the environment file lives by default: $XDG_CONFIG_HOME/Kalvex/.env, else
// ~/.config/Kalvex/.env. Empty when neither variable is set.
std::filesystem::path defaultEnvFilePath(const EnvMap& process);

}  // namespace kalvex::service
