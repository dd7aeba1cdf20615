/*
 * Builds launchctl command lines for an agent, reads launchd's list output into an AgentStatus,
 * and moves agents between disk and memory. The two status readers share statusOfField: a "-"
 * field means loaded, a whole decimal number means running, and anything else means unloaded.
 * readAgent and writeAgent go through fromXml and toXml and set the agent's `url` only on success.
 * launchctlCommand's load and unload need that `url`, so an agent must be read or written before
 * it can be loaded.
 */
#include "host/launch_control.h"

#include <charconv>
#include <system_error>

#include "common/utf8.h"
#include "common/whole_file.h"

namespace kalvex::host {
namespace {

// An absolute path, so the command does not depend on PATH.
constexpr const char* kLaunchctl = "/bin/launchctl";

// Only CR and LF are stripped; spaces and tabs stay, so "12 \n" is not read as a number.
std::string_view withoutNewlines(std::string_view text) {
  while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The whole text must be consumed: "12x" and " 12" give nothing. A leading '-' is accepted by
// from_chars.
std::optional<int64_t> decimal(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "4213" gives running(4213). The text "4213\n4214", from two grep matches, is not one number, so
// it gives unloaded.
AgentStatus statusOfField(std::string_view field) {
  if (field == "-") return AgentStatus::loaded();
  if (const auto pid = decimal(field)) return AgentStatus::running(*pid);
  return AgentStatus::unloaded();
}

bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

Command launchctlCommand(LaunchOperation operation, const LaunchAgent& agent) {
  switch (operation) {
    case LaunchOperation::load:
    case LaunchOperation::unload:
      // Load and unload pass the file path, so an agent that was never read or written cannot be
      // used here.
      if (!agent.url) throw LaunchControlError::urlNotSet(agent.label);
      return {kLaunchctl, {operation == LaunchOperation::load ? "load" : "unload", agent.url->string()}};
    case LaunchOperation::start: return {kLaunchctl, {"start", agent.label}};
    case LaunchOperation::stop: return {kLaunchctl, {"stop", agent.label}};
  }
  // Reached only by a value cast into the enum outside its four members.
  throw std::invalid_argument("Unknown launch operation");
}

std::vector<Command> statusPipeline(const LaunchAgent& agent) {
  return {{kLaunchctl, {"list"}}, {"/usr/bin/grep", {agent.label}}, {"/usr/bin/cut", {"-f1"}}};
}

AgentStatus parseAgentStatus(std::string_view output) {
  if (!isValidUtf8(output)) return AgentStatus::unloaded();
  const std::string_view text = withoutNewlines(output);
  if (text.empty()) return AgentStatus::unloaded();
  return statusOfField(text);
}

AgentStatus statusInList(std::string_view listOutput, std::string_view label) {
  while (!listOutput.empty()) {
    // Lines are split on LF with an optional trailing CR. The label is the text after the second
    // tab and must match exactly. Lines with fewer than two tabs are skipped, and the first match
    // wins: "123\t0\tcom.x" gives running(123).
    const size_t end = listOutput.find('\n');
    std::string_view line = listOutput.substr(0, end);
    listOutput = end == std::string_view::npos ? std::string_view() : listOutput.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t first = line.find('\t');
    const size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
    if (second == std::string_view::npos || line.substr(second + 1) != label) continue;
    return statusOfField(line.substr(0, first));
  }
  return AgentStatus::unloaded();
}

std::filesystem::path plistLocation(const std::filesystem::path& location) {
  // extension() includes the dot: "a.plist" is kept, while "com.x.agent" has extension ".agent"
  // and becomes "com.x.agent.plist".
  if (location.extension() == ".plist") return location;
  std::filesystem::path withExtension = location;
  withExtension += ".plist";
  return withExtension;
}

LaunchAgent readAgent(const std::filesystem::path& location) {
  // Any failure to read, including a link, is reported as a missing file.
  const std::optional<std::string> content = readFileNoFollow(location);
  if (!content) {
    throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                            "No launch agent file at " + location.string());
  }
  LaunchAgent agent;
  try {
    agent = fromXml<LaunchAgent>(*content);
  } catch (const PropertyListError& e) {
    throw PropertyListError(location.string() + " is not a valid launch agent: " + e.what());
  }
  // Set only after decoding succeeded.
  agent.url = location;
  return agent;
}

void writeAgent(LaunchAgent& agent, const std::filesystem::path& location) {
  const std::filesystem::path target = plistLocation(location);
  // The XML is made before the disk is touched, so an encoding failure leaves the file as it was.
  const std::string xml = toXml(agent);
  // A bare file name is written in the current folder.
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  if (!std::filesystem::is_directory(folder)) {
    throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                            "No folder " + folder.string() + " to write the launch agent in");
  }
  writeFileWhole(target, xml, 0644);
  // Set only once the write has returned, so a failed write leaves `url` unchanged.
  agent.url = target;
}

void writeAgentByLabel(LaunchAgent& agent, const std::filesystem::path& folder) {
  // Checked before the label is joined to the folder, so "../x" cannot escape it.
  if (!isPlainFileName(agent.label)) {
    throw std::invalid_argument("The agent label \"" + agent.label + "\" cannot name a file.");
  }
  writeAgent(agent, folder / (agent.label + ".plist"));
}

}  // namespace kalvex::host
