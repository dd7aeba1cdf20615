/*
 * Checks the LaunchAgent record and its property-list form. toXml writes keys in a fixed table
 * order and writes only the fields that are set. fromXml reads a document back and throws
 * PropertyListError naming the offending key path when any value has the wrong type. document and
 * labelled build input documents, and keysOf parses XML and lists one dictionary's keys in order,
 * so tests can check key presence and order without comparing whole texts. Assigning nice or a
 * calendar field clamps the value, while decoding keeps values as read.
 */
#include "host/launch_agent.h"

#include <gtest/gtest.h>

#include <limits>

namespace kalvex::host {
namespace {

// Wraps a dictionary body in the XML header and the plist root element.
std::string document(const std::string& dictBody) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + dictBody +
         "</dict>\n</plist>\n";
}
// Prepends the Label key, because a document without Label fails to decode.
std::string labelled(const std::string& more) { return document("<key>Label</key><string>a.b</string>" + more); }

// The keys of the XML dictionary at `path` ("" for the top), in document order.
std::vector<std::string> keysOf(const std::string& xml, const std::string& path = "") {
  // root owns the parsed tree for the whole function, and node points into it, so node is valid
  // only while root lives.
  PlistNode root = parseXmlPropertyList(xml);
  plist_t node = static_cast<plist_t>(root.get());
  // Looks up a single key at the top level; a dotted path is not followed.
  if (!path.empty()) node = plist_dict_get_item(node, path.c_str());
  std::vector<std::string> keys;
  forEachEntry(node, [&](const std::string& key, plist_t) { keys.push_back(key); });
  return keys;
}
using Keys = std::vector<std::string>;

// A one-element command is stored as Program, and any other length, including zero, is stored as
// ProgramArguments. The variadic constructor builds the same record as passing a vector.
TEST(LaunchAgent, ProgramRuleDecidesBetweenProgramAndArguments) {
  const LaunchAgent one("a.b", std::vector<std::string>{"/bin/true"});
  EXPECT_EQ(one.program, "/bin/true");
  EXPECT_FALSE(one.programArguments);
  EXPECT_EQ(keysOf(toXml(one)), (Keys{"Label", "Program"}));

  const LaunchAgent three("a.b", std::vector<std::string>{"/usr/bin/open", "-W", "/Applications/Kalvex OS.app"});
  EXPECT_FALSE(three.program);
  EXPECT_EQ(keysOf(toXml(three)), (Keys{"Label", "ProgramArguments"}));
  EXPECT_EQ(toXml(three), toXml(LaunchAgent("a.b", "/usr/bin/open", "-W", "/Applications/Kalvex OS.app")));

  const LaunchAgent none("a.b", std::vector<std::string>{});
  EXPECT_EQ(none.programArguments, std::vector<std::string>{});
  EXPECT_EQ(keysOf(toXml(none)), (Keys{"Label", "ProgramArguments"}));
  EXPECT_EQ(toXml(none), toXml(LaunchAgent("a.b")));

  // Empty label still written; present false and empty values written, absent ones not.
  LaunchAgent bare("", std::vector<std::string>{});
  // Clearing the arguments leaves only Label, which is written even when it is empty.
  bare.programArguments.reset();
  EXPECT_EQ(keysOf(toXml(bare)), (Keys{"Label"}));
  // false and an empty map count as present values, so both keys are written.
  bare.disabled = false;
  bare.environmentVariables = LaunchAgent::Environment{};
  EXPECT_EQ(keysOf(toXml(bare)), (Keys{"Label", "Disabled", "EnvironmentVariables"}));
  EXPECT_NE(toXml(bare).find("<false/>"), std::string::npos);
}

// Sets every key once and expects a byte-identical round trip. Because the shared limits object
// sits under both hard and soft keys, its contents are written twice.
TEST(LaunchAgent, EveryKeyRoundTripsInTableOrder) {
  LaunchAgent a("com.kalvex.os.launch", "/usr/bin/open", "-W", "/Applications/Kalvex OS.app");
  a.disabled = false;
  a.enableGlobbing = true;
  a.program = "/bin/x";
  a.workingDirectory = "/w";
  a.standardInPath = "/i";
  a.standardOutPath = "/o";
  a.standardErrorPath = "/e";
  a.environmentVariables = LaunchAgent::Environment{{"A", "1"}, {"B", "<&>"}};
  a.runAtLoad = true;
  a.startInterval = -5;  // not validated
  // The day argument here is 0, and the constructor keeps it as 0, whereas assigning day later
  // would raise it to 1.
  a.startCalendarInterval = std::make_shared<StartCalendarInterval>(StartMonth::march, StartWeekday::sunday, 0, 3, 15);
  a.startOnMount = a.onDemand = a.keepAlive = false;
  a.watchPaths = a.queueDirectories = LaunchAgent::Texts{"/p"};
  a.umask = 18;
  a.sessionCreate = true;
  a.groupName = "staff";
  a.userName = "ada";
  a.initGroups = a.launchOnlyOnce = true;
  a.rootDirectory = "/";
  a.limitLoadToSessionType = a.limitLoadToHosts = a.limitLoadFromHosts = LaunchAgent::Texts{"Aqua", "b"};
  a.abandonProcessGroup = a.enablePressuredExit = a.enableTransactions = true;
  a.exitTimeOut = 30;
  a.inetdCompatibility = std::make_shared<inetdCompatibility>(inetdCompatibility{false});
  auto limits = std::make_shared<ResourceLimits>();
  limits->numberOfFiles = 1024;
  limits->cpu = std::numeric_limits<int64_t>::min();
  a.hardResourceLimits = a.softResourceLimits = limits;  // one object under two keys
  a.timeOut = 0;
  a.throttleInterval = 10;
  a.machServices = LaunchAgent::MachServices{{"com.x", std::make_shared<MachService>(MachService{false, false})}};
  a.debug = a.waitForDebugger = a.legacyTimers = a.lowPriorityIO = a.lowPriorityBackgroundIO = false;
  a.nice = 5;
  a.processType = ProcessType::adaptive;

  const std::string xml = toXml(a);
  const Keys keys = keysOf(xml);
  // Every field written here produces one key, 45 in all; url is not among them.
  ASSERT_EQ(keys.size(), 45u);
  EXPECT_EQ(keys.front(), "Label");
  EXPECT_EQ(keys[32], "inetdCompatibility");
  EXPECT_EQ(keys.back(), "ProcessType");
  EXPECT_EQ(keysOf(xml, "MachServices"), Keys{"com.x"});
  EXPECT_NE(xml.find("<string>Adaptive</string>"), std::string::npos);
  EXPECT_NE(xml.find("<integer>-9223372036854775808</integer>"), std::string::npos);

  const LaunchAgent back = fromXml<LaunchAgent>(xml);
  // url is not part of the XML, so a decoded agent has none.
  EXPECT_FALSE(back.url);
  EXPECT_EQ(toXml(back), xml);
  // The optional holds a shared_ptr, so it is dereferenced twice to compare contents rather than
  // pointers.
  EXPECT_EQ(*back.startCalendarInterval.value(), *a.startCalendarInterval.value());
  EXPECT_EQ(back.startCalendarInterval.value()->day, std::optional<int64_t>(0));  // constructor kept 0
  EXPECT_EQ(back.environmentVariables->at("B"), "<&>");
  EXPECT_EQ(*back.machServices->at("com.x"), (MachService{false, false}));
}

// Assignment clamps nice to -20..20, day to 1..31, hour to 0..23 and minute to 0..59, so setting
// nice to kMax reads back 20. Assigning nullopt clears the value instead.
TEST(LaunchAgent, NiceAndCalendarPartsClampOnAssignmentOnly) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
  LaunchAgent a("a.b");
  struct Case {
    int64_t set, read;
  };
  for (const Case c : {Case{21, 20}, {-21, -20}, {20, 20}, {-20, -20}, {0, 0}, {kMax, 20}, {kMin, -20}}) {
    a.nice = c.set;
    EXPECT_EQ(a.nice, std::optional<int64_t>(c.read)) << c.set;
  }
  a.nice = std::nullopt;
  EXPECT_FALSE(a.nice.has_value());

  StartCalendarInterval t;
  for (const Case c : {Case{40, 31}, {0, 1}, {-5, 1}, {31, 31}, {kMax, 31}, {kMin, 1}}) {
    t.day = c.set;
    EXPECT_EQ(t.day, std::optional<int64_t>(c.read)) << "day " << c.set;
  }
  for (const Case c : {Case{24, 23}, {-1, 0}, {23, 23}, {kMax, 23}}) {
    t.hour = c.set;
    EXPECT_EQ(t.hour, std::optional<int64_t>(c.read)) << "hour " << c.set;
  }
  for (const Case c : {Case{60, 59}, {-1, 0}, {0, 0}, {kMin, 0}}) {
    t.minute = c.set;
    EXPECT_EQ(t.minute, std::optional<int64_t>(c.read)) << "minute " << c.set;
  }
  t.minute = std::nullopt;
  EXPECT_FALSE(t.minute.has_value());

  // Decoding stores values as read, and they are written back unchanged.
  const std::string xml = labelled(
      "<key>Nice</key><integer>30</integer><key>StartCalendarInterval</key><dict>"
      "<key>Day</key><integer>40</integer><key>Hour</key><integer>25</integer>"
      "<key>Minute</key><integer>-1</integer></dict>");
  // Nice 30, Day 40, Hour 25 and Minute -1 lie outside the assignment ranges but are kept.
  const auto agent = fromXml<LaunchAgent>(xml);
  EXPECT_EQ(agent.nice, std::optional<int64_t>(30));
  const std::string again = toXml(agent);
  for (const char* kept : {"<integer>30</integer>", "<integer>40</integer>", "<integer>25</integer>",
                           "<integer>-1</integer>"})
    EXPECT_NE(again.find(kept), std::string::npos) << kept;
}

// Keys whose spelling or case differs, such as Cpu and label, are dropped without error. An empty
// dictionary gives default limits. Weekday 7 decodes as Sunday and Month 12 as December.
TEST(LaunchAgent, NestedRecordsReadOnlyTheirKeysAndWriteOnlyWhatIsPresent) {
  const auto agent = fromXml<LaunchAgent>(labelled(
      "<key>HardResourceLimits</key><dict><key>NumberOfFiles</key><integer>1024</integer>"
      "<key>Cpu</key><integer>5</integer></dict>"
      "<key>SoftResourceLimits</key><dict/>"
      "<key>inetdCompatibility</key><dict><key>Wait</key><false/></dict>"
      "<key>StartCalendarInterval</key><dict><key>Hour</key><integer>3</integer>"
      "<key>Minute</key><integer>15</integer><key>Weekday</key><integer>7</integer>"
      "<key>Month</key><integer>12</integer></dict>"
      "<key>MachServices</key><dict><key>s</key><dict><key>HideUntilCheckIn</key><false/>"
      "<key>ResetAtClose</key><false/></dict></dict>"
      "<key>ProcessType</key><string>Adaptive</string>"
      "<key>label</key><string>case differs: ignored</string>"));
  // Dereferenced twice: once for the optional and once for the shared_ptr.
  const ResourceLimits& hard = **agent.hardResourceLimits;
  EXPECT_EQ(hard.numberOfFiles, 1024);
  EXPECT_FALSE(hard.cpu);  // "Cpu" is not "CPU"
  EXPECT_EQ(**agent.softResourceLimits, ResourceLimits{});
  EXPECT_EQ((*agent.startCalendarInterval)->weekday, StartWeekday::sunday);
  EXPECT_EQ((*agent.startCalendarInterval)->month, StartMonth::december);
  EXPECT_EQ(agent.processType, ProcessType::adaptive);

  const std::string xml = toXml(agent);
  EXPECT_EQ(keysOf(xml, "HardResourceLimits"), Keys{"NumberOfFiles"});
  EXPECT_EQ(keysOf(xml, "SoftResourceLimits"), Keys{});
  EXPECT_EQ(keysOf(xml, "inetdCompatibility"), Keys{"Wait"});
  // The calendar keys come out in table order (Month, Weekday, Hour, Minute), not in the input
  // order (Hour, Minute, Weekday, Month).
  EXPECT_EQ(keysOf(xml, "StartCalendarInterval"), (Keys{"Month", "Weekday", "Hour", "Minute"}));
  EXPECT_EQ(xml.find("<key>label</key>"), std::string::npos);
  EXPECT_EQ(xml.find("Cpu"), std::string::npos);
  EXPECT_TRUE(isPlistKey<ResourceLimits>("CPU"));
  EXPECT_FALSE(isPlistKey<ResourceLimits>("Cpu"));
  EXPECT_FALSE(isPlistKey<LaunchAgent>("label"));
}

// Each case must throw PropertyListError whose message contains `named`. Nested keys are joined
// with dots and array items are shown as [index], for example
// SoftResourceLimits.NumberOfProcesses. Integers beyond int64 or with trailing characters are
// reported with "64-bit".
TEST(LaunchAgent, AWrongTypeAnywhereFailsTheWholeDecodeNamingTheKey) {
  struct Case {
    const char* name;
    std::string xml;
    const char* named;  // part of the error
  };
  const Case cases[] = {
      {"no Label", document("<key>RunAtLoad</key><true/>"), "Label"},
      {"Label not a string", document("<key>Label</key><integer>1</integer>"), "Label"},
      {"RunAtLoad a string", labelled("<key>RunAtLoad</key><string>yes</string>"), "RunAtLoad"},
      {"KeepAlive a dictionary", labelled("<key>KeepAlive</key><dict/>"), "KeepAlive"},
      {"Program an array", labelled("<key>Program</key><array/>"), "Program"},
      {"argument not a string", labelled("<key>ProgramArguments</key><array><true/></array>"), "ProgramArguments[0]"},
      {"NumberOfProcesses a string",
       labelled("<key>SoftResourceLimits</key><dict><key>NumberOfProcesses</key><string>9</string></dict>"),
       "SoftResourceLimits.NumberOfProcesses"},
      {"MachService without ResetAtClose",
       labelled("<key>MachServices</key><dict><key>s</key><dict><key>HideUntilCheckIn</key><true/></dict></dict>"),
       "MachServices.s.ResetAtClose"},
      {"MachService a bare boolean", labelled("<key>MachServices</key><dict><key>s</key><true/></dict>"),
       "MachServices.s"},
      {"inetdCompatibility without Wait", labelled("<key>inetdCompatibility</key><dict/>"), "inetdCompatibility.Wait"},
      {"calendar as an array", labelled("<key>StartCalendarInterval</key><array/>"), "StartCalendarInterval"},
      {"Weekday 0", labelled("<key>StartCalendarInterval</key><dict><key>Weekday</key><integer>0</integer></dict>"),
       "Weekday"},
      {"Weekday 8", labelled("<key>StartCalendarInterval</key><dict><key>Weekday</key><integer>8</integer></dict>"),
       "Weekday"},
      {"Month 0", labelled("<key>StartCalendarInterval</key><dict><key>Month</key><integer>0</integer></dict>"),
       "Month"},
      {"Month 13", labelled("<key>StartCalendarInterval</key><dict><key>Month</key><integer>13</integer></dict>"),
       "Month"},
      {"process type in small letters", labelled("<key>ProcessType</key><string>adaptive</string>"), "ProcessType"},
      {"a number past 64 bits", labelled("<key>Umask</key><integer>9223372036854775808</integer>"), "64-bit"},
      {"a number with junk", labelled("<key>Umask</key><integer>12x</integer>"), "64-bit"},
      {"not a dictionary", "<plist version=\"1.0\"><array/></plist>", "dictionary"},
      {"entities", "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"x\">]><plist version=\"1.0\">"
                   "<dict><key>Label</key><string>&e;</string></dict></plist>", "entit"},
      {"not XML", "Label = a.b", "property list"},
  };
  // try/catch is used instead of EXPECT_THROW so the message can be inspected; a successful decode
  // counts as a failure.
  for (const auto& c : cases) {
    try {
      fromXml<LaunchAgent>(c.xml);
      ADD_FAILURE() << c.name << ": decoded";
    } catch (const PropertyListError& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace kalvex::host
