/*
 * Checks how agents are driven through launchctl and stored on disk. launchctlCommand turns an
 * operation into a /bin/launchctl command: load and unload name the agent's file (url), while
 * start and stop name its label. statusPipeline lists jobs, filters them by label and cuts the
 * first column, and parseAgentStatus reads that output. statusInList reads the whole list instead.
 * writeAgent and writeAgentByLabel set url after writing, and readAgent sets it when reading.
 */
#include "host/launch_control.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "service/temp_dir.h"
#include "support/child_process.h"

namespace kalvex::host {
namespace {

namespace fs = std::filesystem;
using service::testing::TempDir;

// The agent used throughout these tests: it opens the app with -W and runs at load, and its url is
// unset.
LaunchAgent ownAgent() {
  LaunchAgent agent("com.kalvex.os.launch", "/usr/bin/open", "-W", "/Applications/Kalvex OS.app");
  agent.runAtLoad = true;
  return agent;
}

TEST(LaunchControl, CommandsNameTheFileOrLabelAsSeparateArguments) {
  LaunchAgent agent = ownAgent();
  // With no url, load and unload throw LaunchControlError, which carries the label.
  try {
    launchctlCommand(LaunchOperation::load, agent);
    ADD_FAILURE() << "loaded without a file";
  } catch (const LaunchControlError& e) {
    EXPECT_EQ(e.label(), "com.kalvex.os.launch");
    EXPECT_STREQ(e.what(), "The URL is not set for agent com.kalvex.os.launch");
  }
  EXPECT_THROW(launchctlCommand(LaunchOperation::unload, agent), LaunchControlError);
  EXPECT_EQ(launchctlCommand(LaunchOperation::start, agent), (Command{"/bin/launchctl", {"start", agent.label}}));
  EXPECT_EQ(launchctlCommand(LaunchOperation::stop, agent), (Command{"/bin/launchctl", {"stop", agent.label}}));

  agent.url = "/Users/ada/Library/LaunchAgents/com.kalvex.os.launch.plist";
  EXPECT_EQ(launchctlCommand(LaunchOperation::load, agent),
            (Command{"/bin/launchctl", {"load", "/Users/ada/Library/LaunchAgents/com.kalvex.os.launch.plist"}}));
  // launchctl list | grep label | cut -f1 leaves only the PID column of the matching lines.
  const auto pipeline = statusPipeline(agent);
  ASSERT_EQ(pipeline.size(), 3u);
  EXPECT_EQ(pipeline[0], (Command{"/bin/launchctl", {"list"}}));
  EXPECT_EQ(pipeline[1], (Command{"/usr/bin/grep", {"com.kalvex.os.launch"}}));
  EXPECT_EQ(pipeline[2], (Command{"/usr/bin/cut", {"-f1"}}));
}

TEST(LaunchControl, StatusIsReadFromThePipelineOrFromTheWholeList) {
  // "-" means loaded but not running, an empty result means unloaded, and a number is the PID of a
  // running job. Surrounding newlines are ignored.
  EXPECT_EQ(parseAgentStatus("-\n"), AgentStatus::loaded());
  EXPECT_EQ(parseAgentStatus(""), AgentStatus::unloaded());
  EXPECT_EQ(parseAgentStatus("512\n"), AgentStatus::running(512));
  EXPECT_EQ(parseAgentStatus("\n512"), AgentStatus::running(512));
  EXPECT_NE(parseAgentStatus("512"), AgentStatus::running(513));
  // Two output lines, or bytes that cannot be decoded, both read as unloaded.
  EXPECT_EQ(parseAgentStatus("512\n-\n"), AgentStatus::unloaded());  // two jobs matched: no one answer
  EXPECT_EQ(parseAgentStatus("\xff\xfe"), AgentStatus::unloaded());

  // statusInList matches the label column exactly, so "com.kalvex" matches no row even though grep
  // would find it in both rows, and the helper's row does not answer for the shorter label.
  const std::string list =
      "PID\tStatus\tLabel\n"
      "77\t0\tcom.kalvex.os.launch.helper\n"
      "-\t0\tcom.kalvex.os.launch\n";
  EXPECT_EQ(statusInList(list, "com.kalvex.os.launch"), AgentStatus::loaded());
  EXPECT_EQ(statusInList(list, "com.kalvex.os.launch.helper"), AgentStatus::running(77));
  EXPECT_EQ(statusInList(list, "com.kalvex"), AgentStatus::unloaded());
}

// ".plist" is appended unless the name already ends in lowercase ".plist", so "c.PLIST" becomes
// "c.PLIST.plist". Each file is written with mode 0644, and url is set to the written path.
TEST(LaunchControl, WritesWholeFilesUnderThePlistExtensionAndReadsThemBack) {
  TempDir dir;
  struct Case {
    const char* given;
    const char* written;
  };
  for (const Case c : {Case{"a.plist", "a.plist"}, {"b", "b.plist"}, {"c.PLIST", "c.PLIST.plist"},
                       {"d.xml", "d.xml.plist"}}) {
    LaunchAgent agent = ownAgent();
    writeAgent(agent, dir.path() / c.given);
    EXPECT_EQ(agent.url, dir.path() / c.written) << c.given;
    struct stat info {};
    ASSERT_EQ(stat((dir.path() / c.written).c_str(), &info), 0) << c.given;
    EXPECT_EQ(info.st_mode & 07777, 0644u);
  }
  LaunchAgent agent = ownAgent();
  writeAgentByLabel(agent, dir.path());
  EXPECT_EQ(agent.url, dir.path() / "com.kalvex.os.launch.plist");

  const LaunchAgent back = readAgent(dir.path() / "com.kalvex.os.launch.plist");
  EXPECT_EQ(back.url, dir.path() / "com.kalvex.os.launch.plist");
  EXPECT_EQ(back.programArguments, ownAgent().programArguments);
  EXPECT_EQ(back.runAtLoad, true);

  // A missing folder, an unsafe label, a missing file and a link all fail, changing nothing.
  LaunchAgent elsewhere = ownAgent();
  // A failed write leaves url unset. A label that climbs out of the folder is rejected before
  // anything is written. readAgent refuses a symlink, and a Label of the wrong type raises
  // PropertyListError.
  EXPECT_THROW(writeAgent(elsewhere, dir.path() / "missing" / "x.plist"), std::system_error);
  EXPECT_FALSE(elsewhere.url);
  LaunchAgent climbing("../escape");
  EXPECT_THROW(writeAgentByLabel(climbing, dir.path()), std::invalid_argument);
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escape.plist"));
  EXPECT_THROW(readAgent(dir.path() / "none.plist"), std::system_error);
  fs::create_symlink(dir.path() / "com.kalvex.os.launch.plist", dir.path() / "link.plist");
  EXPECT_THROW(readAgent(dir.path() / "link.plist"), std::system_error);
  std::ofstream(dir.path() / "bad.plist") << "<plist><dict><key>Label</key><true/></dict></plist>";
  EXPECT_THROW(readAgent(dir.path() / "bad.plist"), PropertyListError);
}

// The XML must pass xmllint without network access and survive a round trip through binary format
// with plistutil. Comparing the toXml output shows that escaped characters and negative numbers
// survive the trip.
TEST(LaunchControl, WrittenFilesAreValidXmlAndRoundTripThroughPlistutil) {
  TempDir dir;
  LaunchAgent agent = ownAgent();
  agent.environmentVariables = LaunchAgent::Environment{{"PATH", "/bin:/usr/bin"}, {"Q", "a<b & \"c\""}};
  agent.startCalendarInterval = std::make_shared<StartCalendarInterval>(std::nullopt, StartWeekday::monday, 1, 2, 3);
  agent.nice = -5;
  agent.umask = 18;
  writeAgentByLabel(agent, dir.path());
  const fs::path file = *agent.url;

  const auto lint = testing::runTool({"xmllint", "--noout", "--nonet", file.string()});
  EXPECT_EQ(lint.exitCode, 0) << lint.output;

  const fs::path binary = dir.path() / "agent.bin", xml = dir.path() / "again.plist";
  const auto toBinary = testing::runTool({"plistutil", "-i", file.string(), "-o", binary.string()});
  ASSERT_EQ(toBinary.exitCode, 0) << toBinary.output;
  const auto toXmlAgain = testing::runTool({"plistutil", "-i", binary.string(), "-o", xml.string()});
  ASSERT_EQ(toXmlAgain.exitCode, 0) << toXmlAgain.output;

  const LaunchAgent back = readAgent(xml);
  EXPECT_EQ(toXml(back), toXml(agent));
  EXPECT_EQ(back.environmentVariables->at("Q"), "a<b & \"c\"");
  EXPECT_EQ(back.nice, std::optional<int64_t>(-5));
}

}  // namespace
}  // namespace kalvex::host
