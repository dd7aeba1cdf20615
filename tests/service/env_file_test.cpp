/*
 * Tests parseEnvFile, which turns the text of a .env file into an EnvMap, and Environment, which
 * loads one or more such files over the process environment into shared state read through map and
 * sourceOf. The line rules cover quoting, comments, export and whitespace. Later tests cover $
 * interpolation, precedence of the process environment and of earlier definitions and files,
 * failure on a missing, empty or folder file, and how the default file path is found.
 */
#include "service/env_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "service/temp_dir.h"

namespace kalvex::service {
namespace {

// One line of .env text, the key to look up in the parsed map, and the value that key should hold.
struct LineCase {
  const char* text;
  const char* key;
  const char* expected;  // nullptr: the key is not set
};

TEST(EnvFile, LineRules) {
  // Single quotes keep # and $ literal and unescape only \'; double quotes unescape \" and \n; an
  // unquoted value is trimmed and ends at the first #, even with no space before it; a quote left
  // open is kept as plain text.
  const LineCase cases[] = {
      {"export A='x#y' # note", "A", "x#y"},
      {"B=plain # note", "B", "plain"},
      {"C='it\\'s'", "C", "it's"},
      {"D=\"say \\\"hi\\\"\\nbye\"", "D", "say \"hi\"\nbye"},
      {"E=  spaced value  ", "E", "spaced value"},
      {"  export   F = 1", "F", "1"},
      {"G='$HOME ${HOME}'", "G", "$HOME ${HOME}"},  // single quotes: no interpolation
      {"H=a#b", "H", "a"},
      {"I='unterminated", "I", "'unterminated"},
      {"J=\"ends with escaped quote\\\"", "J", "\"ends with escaped quote\\\""},
      {"# K=commented", "K", nullptr},
      {"no equals sign", "no equals sign", nullptr},
      {"=no key", "", nullptr},
      {"L=", "L", ""},
      {"M=a=b", "M", "a=b"},
  };
  for (const auto& c : cases) {
    const EnvMap env = parseEnvFile(c.text);
    auto found = env.find(c.key);
    // nullptr means the key must be absent from the map.
    if (c.expected == nullptr) {
      EXPECT_EQ(found, env.end()) << c.text;
    } else {
      ASSERT_NE(found, env.end()) << c.text;
      EXPECT_EQ(found->second, c.expected) << c.text;
    }
  }
}

TEST(EnvFile, InterpolatesEarlierEntries) {
  const EnvMap env = parseEnvFile(
      "A=1\nB=${A}2\nC=\\$A\nD=$A$MISSING-x\nE=\"q$A\"\nF=$B\nG=${Z}\nZ=late\nH=$PROC");
  EXPECT_EQ(env.at("B"), "12");
  EXPECT_EQ(env.at("C"), "$A");
  EXPECT_EQ(env.at("D"), "1-x");
  EXPECT_EQ(env.at("E"), "q1");
  EXPECT_EQ(env.at("F"), "12");
  EXPECT_EQ(env.at("G"), "");  // defined only later
  EXPECT_EQ(env.at("H"), "");
  // A name not defined in the file is looked up in the process map passed as the second argument.
  EXPECT_EQ(parseEnvFile("H=$PROC/x", {{"PROC", "p"}}).at("H"), "p/x");
}

TEST(EnvFile, ProcessEnvironmentWinsAndIsTakenAsItIs) {
  const EnvMap process{{"dbMode", "LOCAL"}, {"raw", "'quoted' # not a comment $HOME"}};
  // dbMode and raw are set both in the process map and in the file; first is defined twice in the
  // file.
  const EnvMap env = parseEnvFile("dbMode=OTHER\nraw=file\nfirst=1\nfirst=2\n", process);
  EXPECT_EQ(env.at("dbMode"), "LOCAL");
  // The process value is kept unparsed, so its quotes, # and $HOME all survive.
  EXPECT_EQ(env.at("raw"), "'quoted' # not a comment $HOME");
  EXPECT_EQ(env.at("first"), "1");  // the first definition in the file wins
}

TEST(EnvFile, CarriageReturnsAndBlankLinesAreHarmless) {
  // CRLF endings and whitespace-only lines parse as if absent, leaving exactly two keys.
  const EnvMap env = parseEnvFile("\r\nA=1\r\n\r\n  \nB='two'\r\n");
  EXPECT_EQ(env.at("A"), "1");
  EXPECT_EQ(env.at("B"), "two");
  EXPECT_EQ(env.size(), 2u);
}

TEST(Environment, LoadFailsOnMissingOrEmptyFileAndStaysUninitialised) {
  testing::TempDir dir;
  EXPECT_THROW(Environment::load(dir.path() / "missing.env", {}), std::runtime_error);
  // A failed load leaves Environment unloaded, so map throws NotInitializedError until a load
  // succeeds.
  EXPECT_FALSE(Environment::isLoaded());
  EXPECT_THROW(Environment::map(), NotInitializedError);
  std::ofstream(dir.path() / "empty.env").close();
  EXPECT_THROW(Environment::load(dir.path() / "empty.env", {}), std::runtime_error);
  EXPECT_THROW(Environment::map(), NotInitializedError);
  // A folder reads as nothing: it is named for what it is, not as an empty file.
  std::filesystem::create_directory(dir.path() / "folder.env");
  try {
    Environment::load(dir.path() / "folder.env", {});
    ADD_FAILURE() << "a folder was loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "The environment file is a folder, not a file: " + (dir.path() / "folder.env").string());
  }
  EXPECT_THROW(Environment::map(), NotInitializedError);

  std::ofstream(dir.path() / ".env") << "A=file\nB=file\n";
  // The process value wins over the file's, while B comes from the file.
  Environment::load(dir.path() / ".env", {{"A", "process"}});
  EXPECT_EQ(Environment::map().at("A"), "process");
  EXPECT_EQ(Environment::map().at("B"), "file");
}

// The environment, then the user's file, then the defaults: the first that sets a key wins, and
// each key remembers where its value came from. An optional file may be missing or empty.
TEST(Environment, FilesInOrderOfPriorityWithTheSourceOfEachKey) {
  testing::TempDir dir;
  const auto user = dir.path() / "user.env";
  const auto defaults = dir.path() / "defaults.env";
  std::ofstream(user) << "dbMode=CLOUD\nB=user\n";
  std::ofstream(defaults) << "dbMode=LOCAL\nB=default\nC=default\nD=${B}\n";
  // Files are listed from highest priority down; with the flag false, a file may be missing, empty
  // or a folder and is then skipped.
  Environment::load(std::vector<SettingsFile>{{user, false}, {defaults, false}}, {{"B", "process"}});
  EXPECT_EQ(Environment::map().at("dbMode"), "CLOUD");
  EXPECT_EQ(Environment::map().at("B"), "process");
  EXPECT_EQ(Environment::map().at("C"), "default");
  EXPECT_EQ(Environment::map().at("D"), "process") << "a default may refer to what wins over it";
  EXPECT_EQ(Environment::sourceOf("dbMode"), user.string());
  EXPECT_EQ(Environment::sourceOf("B"), Environment::kFromEnvironment);
  EXPECT_EQ(Environment::sourceOf("C"), defaults.string());
  // A key set by no source has an empty source.
  EXPECT_EQ(Environment::sourceOf("nothing"), "");

  std::ofstream(dir.path() / "empty.env").close();
  std::filesystem::create_directory(dir.path() / "folder.env");
  // Each of these is skipped when its flag is false and makes the load throw runtime_error when
  // the flag is true.
  for (const auto& missing : {dir.path() / "missing.env", dir.path() / "empty.env", dir.path() / "folder.env"}) {
    Environment::load(std::vector<SettingsFile>{{missing, false}, {defaults, false}}, {});
    EXPECT_EQ(Environment::map().at("dbMode"), "LOCAL");
    EXPECT_EQ(Environment::sourceOf("dbMode"), defaults.string());
    EXPECT_THROW(Environment::load(std::vector<SettingsFile>{{missing, true}, {defaults, false}}, {}), std::runtime_error);
  }
}

TEST(Environment, DefaultFileFollowsXdgConfigHome) {
  // An absolute XDG_CONFIG_HOME is used; a relative one is ignored in favour of HOME/.config; with
  // neither variable the path is empty.
  EXPECT_EQ(defaultEnvFilePath({{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}),
            "/cfg/Kalvex/.env");
  EXPECT_EQ(defaultEnvFilePath({{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/u"}}),
            "/home/u/.config/Kalvex/.env");
  EXPECT_EQ(defaultEnvFilePath({{"HOME", "/home/u"}}), "/home/u/.config/Kalvex/.env");
  EXPECT_EQ(defaultEnvFilePath({}), "");
}

}  // namespace
}  // namespace kalvex::service
