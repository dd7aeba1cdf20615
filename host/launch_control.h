// The portable half of launch control: reading and writing agent files, the launchctl command
// lines, and reading launchd's answers. Nothing here starts a process; running the commands is the
// macOS host's job.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/launch_agent.h"

namespace kalvex::host {

struct AgentStatus {
  enum class Kind { running, loaded, unloaded };
  Kind kind = Kind::unloaded;
  int64_t pid = 0;  // only for running

  static AgentStatus running(int64_t pid) { return {Kind::running, pid}; }
  static AgentStatus loaded() { return {Kind::loaded, 0}; }
  static AgentStatus unloaded() { return {Kind::unloaded, 0}; }
  bool operator==(const AgentStatus& o) const { return kind == o.kind && (kind != Kind::running || pid == o.pid); }
};

// An agent that must have been read or written before launchd can be pointed at its file.
class LaunchControlError : public std::runtime_error {
 public:
  static LaunchControlError urlNotSet(const std::string& label) { return LaunchControlError(label); }
  const std::string& label() const { return label_; }

 private:
  explicit LaunchControlError(std::string label)
      : std::runtime_error("The URL is not set for agent " + label), label_(std::move(label)) {}
  std::string label_;
};

struct Command {
  std::string program;
  std::vector<std::string> arguments;  // each passed as one argument, no shell
  bool operator==(const Command&) const = default;
};

enum class LaunchOperation { load, unload, start, stop };

// "/bin/launchctl" with the operation and the agent's file (load, unload) or label (start,
// stop). Load and unload of an agent without a file fail with LaunchControlError::urlNotSet.
Command launchctlCommand(LaunchOperation operation, const LaunchAgent& agent);
// launchctl list | grep <label> | cut -f1, as three commands to be piped in this order.
std::vector<Command> statusPipeline(const LaunchAgent& agent);

// The status pipeline's output: "-" is loaded, nothing is unloaded, a decimal number is running
// with that process. Newlines around it do not count. Bytes that are not UTF-8 count as nothing.
// Any other text (several jobs matched the pattern) is read as unloaded: it names no one job.
AgentStatus parseAgentStatus(std::string_view output);
// The status of exactly `label` in launchctl list's own output (process, status, label per
// line): immune to other labels that merely contain this one.
AgentStatus statusInList(std::string_view listOutput, std::string_view label);

// `location` with ".plist" appended unless its extension is exactly "plist".
std::filesystem::path plistLocation(const std::filesystem::path& location);

// Reads the agent at `location` (no link followed) and records the location in its `url`.
// A missing file, a link or bad content fails with a clear error.
LaunchAgent readAgent(const std::filesystem::path& location);
// Writes the agent whole (0644) at plistLocation(location) and sets its `url` there. The folder
// must exist. On failure the file and `url` are as they were.
void writeAgent(LaunchAgent& agent, const std::filesystem::path& location);
// Writes under `folder` with the file name "<label>.plist"; a label that is not a plain file name
// (a separator, "." or "..", empty) is refused.
void writeAgentByLabel(LaunchAgent& agent, const std::filesystem::path& folder);

}  // namespace kalvex::host
