// The nested values of a launch-agent property list: calendar time, inetd compatibility,
// resource limits, Mach services and the process type. Keys and texts are launchd's own.
//
// Records are held by shared reference from the agent. Only assignments to `day`, `hour` and
// `minute` clamp; construction and decoding keep values as given, so a file read and written
// again is unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "host/plist_codec.h"

namespace kalvex::host {

enum class ProcessType { standard, background, adaptive, interactive };
enum class StartMonth { january = 1, february, march, april, may, june, july, august, september, october, november, december };
// Monday is 1 and Sunday 7; there is no member for 0.
enum class StartWeekday { monday = 1, tuesday, wednesday, thursday, friday, saturday, sunday };

template <>
struct PlistEnum<ProcessType> {
  static constexpr const char* name = "process type";
  static constexpr std::array<std::pair<ProcessType, std::string_view>, 4> forms{{
      {ProcessType::standard, "Standard"},
      {ProcessType::background, "Background"},
      {ProcessType::adaptive, "Adaptive"},
      {ProcessType::interactive, "Interactive"},
  }};
};

template <class E, int64_t Last>
constexpr std::array<std::pair<E, int64_t>, Last> numberedForms() {
  std::array<std::pair<E, int64_t>, Last> forms{};
  for (int64_t n = 1; n <= Last; ++n) forms[n - 1] = {static_cast<E>(n), n};
  return forms;
}
template <>
struct PlistEnum<StartMonth> {
  static constexpr const char* name = "month (1 to 12)";
  static constexpr auto forms = numberedForms<StartMonth, 12>();
};
template <>
struct PlistEnum<StartWeekday> {
  static constexpr const char* name = "weekday (1 to 7)";
  static constexpr auto forms = numberedForms<StartWeekday, 7>();
};

// One entry of "MachServices".
struct MachService {
  bool hideUntilCheckIn = false;
  bool resetAtClose = false;

  static constexpr auto plistFields() {
    return std::tuple{requiredKey(&MachService::hideUntilCheckIn, "HideUntilCheckIn"),
                      requiredKey(&MachService::resetAtClose, "ResetAtClose")};
  }
  bool operator==(const MachService&) const = default;
};

// The value of "inetdCompatibility" (named like launchd's key, with a small letter).
struct inetdCompatibility {
  bool wait = false;

  static constexpr auto plistFields() { return std::tuple{requiredKey(&inetdCompatibility::wait, "Wait")}; }
  bool operator==(const inetdCompatibility&) const = default;
};

// The value of "HardResourceLimits" and "SoftResourceLimits"; launchd gives the numbers meaning.
struct ResourceLimits {
  std::optional<int64_t> cpu, core, data, fileSize, memoryLock, numberOfFiles, numberOfProcesses,
      residentSetSize, stack;

  static constexpr auto plistFields() {
    using R = ResourceLimits;
    return std::tuple{optionalKey(&R::cpu, "CPU"),
                      optionalKey(&R::core, "Core"),
                      optionalKey(&R::data, "Data"),
                      optionalKey(&R::fileSize, "FileSize"),
                      optionalKey(&R::memoryLock, "MemoryLock"),
                      optionalKey(&R::numberOfFiles, "NumberOfFiles"),
                      optionalKey(&R::numberOfProcesses, "NumberOfProcesses"),
                      optionalKey(&R::residentSetSize, "ResidentSetSize"),
                      optionalKey(&R::stack, "Stack")};
  }
  bool operator==(const ResourceLimits&) const = default;
};

// The value of "StartCalendarInterval": one calendar time, every part optional.
struct StartCalendarInterval {
  std::optional<StartMonth> month;
  std::optional<StartWeekday> weekday;
  Clamped<1, 31> day;
  Clamped<0, 23> hour;
  Clamped<0, 59> minute;

  StartCalendarInterval() = default;
  // Keeps the values as given; only later assignments clamp.
  StartCalendarInterval(std::optional<StartMonth> month, std::optional<StartWeekday> weekday,
                        std::optional<int64_t> day, std::optional<int64_t> hour, std::optional<int64_t> minute)
      : month(month),
        weekday(weekday),
        day(Clamped<1, 31>::unclamped(day)),
        hour(Clamped<0, 23>::unclamped(hour)),
        minute(Clamped<0, 59>::unclamped(minute)) {}

  static constexpr auto plistFields() {
    using R = StartCalendarInterval;
    return std::tuple{optionalKey(&R::month, "Month"), optionalKey(&R::weekday, "Weekday"), optionalKey(&R::day, "Day"),
                      optionalKey(&R::hour, "Hour"), optionalKey(&R::minute, "Minute")};
  }
  bool operator==(const StartCalendarInterval&) const = default;
};

}  // namespace kalvex::host
