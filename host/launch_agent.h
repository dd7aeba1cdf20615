// One launchd job description: the property list launchd reads from a user's LaunchAgents
// folder. Every key launchd knows is an optional member; `label` is required. Nested values are
// held by shared reference. Only assignments to `nice` clamp (to -20..20); construction and
// decoding keep what they are given.
#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "host/launch_agent_records.h"
#include "host/plist_codec.h"

namespace kalvex::host {

// The members map one to one onto launchd's keys through plistFields below. The codecs read and
// write only what that table names, so a new member also needs an entry there, or it is never
// stored or read.
struct LaunchAgent {
  using Texts = std::vector<std::string>;
  using Environment = std::map<std::string, std::string>;
  using MachServices = std::map<std::string, std::shared_ptr<MachService>>;

  // The file the record was read from or written to; never part of the property list.
  std::optional<std::filesystem::path> url;

  // This is the only requiredKey in the table: decoding fails without "Label". writeAgentByLabel
  // also uses it as the file name, and start and stop pass it to launchctl.
  std::string label;
  std::optional<bool> disabled, enableGlobbing;
  // Construction sets either this or programArguments. Decoding sets whichever keys the file
  // holds, which can be both.
  std::optional<std::string> program;
  std::optional<Texts> programArguments;
  std::optional<std::string> workingDirectory, standardInPath, standardOutPath, standardErrorPath;
  std::optional<Environment> environmentVariables;
  std::optional<bool> runAtLoad;
  std::optional<int64_t> startInterval;
  // Copies of an agent share this record through the pointer, so a change made through one copy
  // shows in every copy. Decoding makes a new record each time.
  std::optional<std::shared_ptr<StartCalendarInterval>> startCalendarInterval;
  std::optional<bool> startOnMount, onDemand, keepAlive;
  std::optional<Texts> watchPaths, queueDirectories;
  // Held as a plain number, such as 18 for octal 022, and written to the property list as an
  // integer.
  std::optional<int64_t> umask;
  std::optional<bool> sessionCreate;
  std::optional<std::string> groupName, userName;
  std::optional<bool> initGroups;
  std::optional<std::string> rootDirectory;
  std::optional<bool> launchOnlyOnce;
  std::optional<Texts> limitLoadToSessionType, limitLoadToHosts, limitLoadFromHosts;
  std::optional<bool> abandonProcessGroup, enablePressuredExit, enableTransactions;
  std::optional<int64_t> exitTimeOut;
  // The type is spelled with its namespace because this member takes the same name as the type.
  std::optional<std::shared_ptr<::kalvex::host::inetdCompatibility>> inetdCompatibility;
  std::optional<std::shared_ptr<ResourceLimits>> hardResourceLimits, softResourceLimits;
  std::optional<int64_t> timeOut, throttleInterval;
  std::optional<MachServices> machServices;
  std::optional<bool> debug, waitForDebugger, legacyTimers, lowPriorityIO, lowPriorityBackgroundIO;
  // Not an optional: Presence treats a Clamped without a value as absent, so nothing is written.
  // Decoding stores an out-of-range number unclamped.
  Clamped<-20, 20> nice;
  std::optional<ProcessType> processType;

  // A record without a label yet; decoding starts from it.
  LaunchAgent() = default;
  // One program element becomes `program`; any other count (none included) becomes
  // `programArguments`.
  LaunchAgent(std::string label, std::vector<std::string> program);
  // Lets a call such as LaunchAgent("label", "/bin/tool", "-x") gather its texts into the vector.
  // A single text still ends up in `program`.
  template <class... Texts>
    requires(std::convertible_to<Texts, std::string> && ...)
  explicit LaunchAgent(std::string label, Texts&&... program)
      : LaunchAgent(std::move(label), std::vector<std::string>{std::string(std::forward<Texts>(program))...}) {}

  // Each entry pairs a member with its exact, case-sensitive launchd key. Encoding, decoding and
  // isPlistKey all walk this tuple in this order.
  static constexpr auto plistFields() {
    using A = LaunchAgent;
    return std::tuple{
        requiredKey(&A::label, "Label"),
        optionalKey(&A::disabled, "Disabled"),
        optionalKey(&A::enableGlobbing, "EnableGlobbing"),
        optionalKey(&A::program, "Program"),
        optionalKey(&A::programArguments, "ProgramArguments"),
        optionalKey(&A::workingDirectory, "WorkingDirectory"),
        optionalKey(&A::standardInPath, "StandardInPath"),
        optionalKey(&A::standardOutPath, "StandardOutPath"),
        optionalKey(&A::standardErrorPath, "StandardErrorPath"),
        optionalKey(&A::environmentVariables, "EnvironmentVariables"),
        optionalKey(&A::runAtLoad, "RunAtLoad"),
        optionalKey(&A::startInterval, "StartInterval"),
        optionalKey(&A::startCalendarInterval, "StartCalendarInterval"),
        optionalKey(&A::startOnMount, "StartOnMount"),
        optionalKey(&A::onDemand, "OnDemand"),
        optionalKey(&A::keepAlive, "KeepAlive"),
        optionalKey(&A::watchPaths, "WatchPaths"),
        optionalKey(&A::queueDirectories, "QueueDirectories"),
        optionalKey(&A::umask, "Umask"),
        optionalKey(&A::sessionCreate, "SessionCreate"),
        optionalKey(&A::groupName, "GroupName"),
        optionalKey(&A::userName, "UserName"),
        optionalKey(&A::initGroups, "InitGroups"),
        optionalKey(&A::rootDirectory, "RootDirectory"),
        optionalKey(&A::launchOnlyOnce, "LaunchOnlyOnce"),
        optionalKey(&A::limitLoadToSessionType, "LimitLoadToSessionType"),
        optionalKey(&A::limitLoadToHosts, "LimitLoadToHosts"),
        optionalKey(&A::limitLoadFromHosts, "LimitLoadFromHosts"),
        optionalKey(&A::abandonProcessGroup, "AbandonProcessGroup"),
        optionalKey(&A::enablePressuredExit, "EnablePressuredExit"),
        optionalKey(&A::enableTransactions, "EnableTransactions"),
        optionalKey(&A::exitTimeOut, "ExitTimeOut"),
        optionalKey(&A::inetdCompatibility, "inetdCompatibility"),
        optionalKey(&A::hardResourceLimits, "HardResourceLimits"),
        optionalKey(&A::softResourceLimits, "SoftResourceLimits"),
        optionalKey(&A::timeOut, "TimeOut"),
        optionalKey(&A::throttleInterval, "ThrottleInterval"),
        optionalKey(&A::machServices, "MachServices"),
        optionalKey(&A::debug, "Debug"),
        optionalKey(&A::waitForDebugger, "WaitForDebugger"),
        optionalKey(&A::legacyTimers, "LegacyTimers"),
        optionalKey(&A::lowPriorityIO, "LowPriorityIO"),
        optionalKey(&A::lowPriorityBackgroundIO, "LowPriorityBackgroundIO"),
        optionalKey(&A::nice, "Nice"),
        optionalKey(&A::processType, "ProcessType"),
    };
  }
};

}  // namespace kalvex::host
