/*
 * Reads dotenv-style settings files and merges them with the process environment into one
 * process-wide map. Environment::load starts from the process environment and passes each file's
 * text to parseEnvFile, which adds only keys not yet present. Each value goes through readValue
 * for quotes, comments and interpolation of entries already in the map. Beside the map, a source
 * table records, for each key, the process environment or the first file that gave it.
 * keysFromFiles and sourceOf read that table.
 */
#include "service/env_file.h"

#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace kalvex::service {
namespace {

std::string_view trim(std::string_view s) {
  auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A "#" after which the line holds no quote character starts a comment.
std::string_view stripTrailingComment(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i) {
    // For `A=1 # note` the comment starts at "#", while in `A="x#y"` a quote follows the "#" and
    // the line is kept whole.
    if (line[i] == '#' && line.find_first_of("'\"", i) == std::string_view::npos) {
      return line.substr(0, i);
    }
  }
  return line;
}

std::string_view stripExport(std::string_view key) {
  size_t i = 0;
  while (i < key.size() && key[i] == ' ') ++i;
  // Leading spaces are skipped, then "export" and one following space are removed, so "export KEY"
  // gives "KEY".
  if (key.substr(i, 6) == "export") {
    i += 6;
    if (i < key.size() && key[i] == ' ') ++i;
    return key.substr(i);
  }
  return key;
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement is never scanned again.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// $NAME or ${NAME} becomes the earlier entry's value (or nothing); "\$" is kept and becomes "$".
std::string interpolate(std::string_view value, const EnvMap& earlier) {
  std::string out;
  for (size_t i = 0; i < value.size();) {
    // A "$" right after a backslash is left as it is here and becomes a plain "$" in the final
    // replaceAll.
    const bool escaped = i > 0 && value[i - 1] == '\\';
    if (value[i] == '$' && !escaped) {
      size_t j = i + 1;
      if (j < value.size() && value[j] == '{') ++j;
      // A "$" not followed by a letter or underscore, as in "$5", is copied through as text.
      if (j < value.size() && isNameStart(value[j])) {
        size_t end = j;
        while (end < value.size() && isNameChar(value[end])) ++end;
        auto found = earlier.find(std::string(value.substr(j, end - j)));
        // An unknown name adds nothing, so with earlier {HOME=/h}, "${HOME}/x" gives "/h/x" and
        // "$NOPE/x" gives "/x".
        if (found != earlier.end()) out += found->second;
        // The closing brace is consumed when present, but is not required after "${".
        if (end < value.size() && value[end] == '}') ++end;
        i = end;
        continue;
      }
    }
    out += value[i++];
  }
  return replaceAll(std::move(out), "\\$", "$");
}

std::string readValue(std::string_view raw, const EnvMap& earlier) {
  const char quote = raw.empty() ? '\0' : raw.front();
  // Quoted only when the same quote closes the value and the closing one is not escaped: `"ab\"`
  // counts as unquoted.
  const bool quoted = (quote == '\'' || quote == '"') && raw.size() >= 2 && raw.back() == quote &&
                      raw[raw.size() - 2] != '\\';
  if (quoted) {
    std::string inner(raw.substr(1, raw.size() - 2));
    // Single-quoted text only has \' unescaped and is not interpolated, so '$HOME' stays "$HOME".
    if (quote == '\'') return replaceAll(std::move(inner), "\\'", "'");
    inner = replaceAll(std::move(inner), "\\\"", "\"");
    inner = replaceAll(std::move(inner), "\\n", "\n");
    return interpolate(inner, earlier);
  }
  const size_t hash = raw.find('#');
  // An unquoted value ends at its first "#", and what precedes it is trimmed.
  return interpolate(trim(raw.substr(0, hash)), earlier);
}

struct EnvironmentState {
  EnvMap map;
  // `sources` is filled with emplace, so each key keeps the first source that gave it.
  EnvMap sources;  // key -> where its value came from
  bool loaded = false;
};

// The text of `file`; nothing when it is missing or empty and not required.
std::optional<std::string> readSettingsFile(const SettingsFile& file) {
  // A folder opens as a stream that reads nothing: it would pass for an empty file.
  std::error_code error;
  // The error_code overload keeps a missing path from throwing here; the open just below handles
  // that case.
  if (std::filesystem::is_directory(file.path, error)) {
    if (!file.required) return std::nullopt;
    throw std::runtime_error("The environment file is a folder, not a file: " + file.path.string());
  }
  std::ifstream in(file.path, std::ios::binary);
  if (!in) {
    if (!file.required) return std::nullopt;
    throw std::runtime_error("Cannot read the environment file " + file.path.string());
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (text.str().empty()) {
    if (!file.required) return std::nullopt;
    throw std::runtime_error("The environment file is empty: " + file.path.string());
  }
  return text.str();
}

EnvironmentState& environmentState() {
  static EnvironmentState state;
  return state;
}

}  // namespace

EnvMap parseEnvFile(std::string_view text, EnvMap earlier) {
  size_t start = 0;
  // Uses `<=` so a last line without a newline is read; a trailing newline only adds one empty
  // line, which is skipped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim(stripTrailingComment(text.substr(start, end - start)));
    start = end + 1;
    const size_t eq = line.find('=');
    if (line.empty() || eq == std::string_view::npos) continue;
    const std::string key(trim(stripExport(line.substr(0, eq))));
    // Keys already present win, whether from the process environment, an earlier file or an
    // earlier line of this file.
    if (key.empty() || earlier.contains(key)) continue;
    // The value is interpolated against the map as built so far, so it can refer to keys defined
    // above it but not below.
    earlier.emplace(key, readValue(trim(line.substr(eq + 1)), earlier));
  }
  return earlier;
}

EnvMap processEnvironment() {
  EnvMap out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    const size_t eq = entry.find('=');
    // An entry with no "=" or an empty name is skipped, and emplace keeps the first of two entries
    // with the same name.
    if (eq == std::string_view::npos || eq == 0) continue;
    out.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  return out;
}

void Environment::load(const std::vector<SettingsFile>& files, const EnvMap& process) {
  auto& state = environmentState();
  state.map.clear();
  state.sources.clear();
  // Marked unloaded before any file is read, so if a required file throws, map() fails and
  // isLoaded() is false rather than the old values staying in use.
  state.loaded = false;
  EnvMap map = process;
  EnvMap sources;
  for (const auto& [key, value] : process) sources.emplace(key, kFromEnvironment);
  for (const auto& file : files) {
    const auto text = readSettingsFile(file);
    if (!text) continue;
    map = parseEnvFile(*text, std::move(map));
    // emplace does not overwrite, so only keys this file added get its path.
    for (const auto& [key, value] : map) sources.emplace(key, file.path.string());
  }
  state.map = std::move(map);
  state.sources = std::move(sources);
  state.loaded = true;
}

std::string Environment::sourceOf(std::string_view key) {
  const auto& sources = environmentState().sources;
  const auto found = sources.find(std::string(key));
  return found == sources.end() ? std::string() : found->second;
}

std::vector<std::pair<std::string, std::string>> Environment::keysFromFiles() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [key, source] : environmentState().sources) {
    if (source != kFromEnvironment) out.emplace_back(key, source);
  }
  return out;
}

const EnvMap& Environment::map() {
  const auto& state = environmentState();
  if (!state.loaded) throw NotInitializedError();
  return state.map;
}

bool Environment::isLoaded() { return environmentState().loaded; }

std::filesystem::path defaultEnvFilePath(const EnvMap& process) {
  auto value = [&](const char* key) -> std::string {
    auto found = process.find(key);
    return found == process.end() ? std::string() : found->second;
  };
  // A relative XDG_CONFIG_HOME is invalid by the XDG rules and is ignored.
  if (const auto config = value("XDG_CONFIG_HOME"); !config.empty() && config.front() == '/') {
    // For example, XDG_CONFIG_HOME=/c gives /c/Kalvex/.env; a relative value falls through to
    // HOME.
    return std::filesystem::path(config) / "Kalvex" / ".env";
  }
  if (const auto home = value("HOME"); !home.empty()) {
    return std::filesystem::path(home) / ".config" / "Kalvex" / ".env";
  }
  return {};
}

}  // namespace kalvex::service
