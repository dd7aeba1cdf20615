/*
 * Checks how DirectoryFinder picks its data and support folders from values given by a lookup
 * function instead of the process environment. Data comes from XDG_DOCUMENTS_DIR or
 * HOME/Documents, else the support folder; support comes from XDG_DATA_HOME or HOME/.local/share,
 * else TMPDIR. Each gets the application postfix and is created, a result is resolved once and
 * returned by reference, and a failure throws on every call.
 */
#include "service/directory_finder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "service/temp_dir.h"

namespace kalvex::service {
namespace {

namespace fs = std::filesystem;

// The map is captured by value, so the lookup outlives the caller's map; a name absent from it
// reads as unset.
DirectoryFinder::EnvLookup lookup(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto found = vars.find(name);
    return found == vars.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
}

TEST(DirectoryFinder, DirectoryTable) {
  testing::TempDir root;
  const std::string r = root.path().string();
  struct Case {
    const char* name;
    std::map<std::string, std::string> vars;
    std::string data;
    std::string support;
  };
  // Empty or relative XDG values count as unset, so the third case resolves exactly like the
  // second, through HOME.
  const Case cases[] = {
      {"xdg",
       {{"HOME", r + "/home"}, {"XDG_DOCUMENTS_DIR", r + "/docs"}, {"XDG_DATA_HOME", r + "/share"}},
       r + "/docs/com.kalvex.os/production",
       r + "/share/com.kalvex.os/production"},
      {"home fallbacks",
       {{"HOME", r + "/home"}},
       r + "/home/Documents/com.kalvex.os/production",
       r + "/home/.local/share/com.kalvex.os/production"},
      {"relative xdg values are ignored",
       {{"HOME", r + "/home"}, {"XDG_DOCUMENTS_DIR", "docs"}, {"XDG_DATA_HOME", ""}},
       r + "/home/Documents/com.kalvex.os/production",
       r + "/home/.local/share/com.kalvex.os/production"},
      {"no documents: data falls back to application support",
       {{"XDG_DATA_HOME", r + "/share"}},
       r + "/share/com.kalvex.os/production",
       r + "/share/com.kalvex.os/production"},
      {"no application support: support falls back to temporary",
       {{"XDG_DOCUMENTS_DIR", r + "/docs"}, {"TMPDIR", r + "/tmp"}},
       r + "/docs/com.kalvex.os/production",
       r + "/tmp/com.kalvex.os/production"},
  };
  for (const auto& c : cases) {
    DirectoryFinder finder(lookup(c.vars));
    EXPECT_EQ(finder.data(), fs::path(c.data)) << c.name;
    EXPECT_EQ(finder.support(), fs::path(c.support)) << c.name;
    // Both folders exist once asked for, and no .verification file is left in the data folder.
    EXPECT_TRUE(fs::is_directory(c.data)) << c.name;
    EXPECT_TRUE(fs::is_directory(c.support)) << c.name;
    EXPECT_FALSE(fs::exists(fs::path(c.data) / ".verification")) << c.name;
  }
}

TEST(DirectoryFinder, LookupHappensOnceAndFailuresAreKept) {
  testing::TempDir root;
  int lookups = 0;
  DirectoryFinder finder([&](const std::string& name) -> std::optional<std::string> {
    if (name == "XDG_DOCUMENTS_DIR") ++lookups;
    if (name == "XDG_DOCUMENTS_DIR") return (root.path() / "docs").string();
    return std::nullopt;
  });
  // The same address on a second call and a single XDG_DOCUMENTS_DIR lookup show the path is
  // resolved once and kept.
  const fs::path& first = finder.data();
  EXPECT_EQ(&finder.data(), &first);
  EXPECT_EQ(lookups, 1);

  // Neither HOME nor XDG_DATA_HOME, and the temporary directory is a plain file: support fails
  // for good.
  std::ofstream(root.path() / "file") << "x";
  // With only TMPDIR, and TMPDIR naming a plain file, support has nowhere to go; it throws on the
  // second call as on the first.
  DirectoryFinder failing(lookup({{"TMPDIR", (root.path() / "file").string()}}));
  EXPECT_ANY_THROW(failing.support());
  EXPECT_ANY_THROW(failing.support());
}

// Without an absolute XDG folder the data folder is found from HOME; one that cannot serve says why.
TEST(DirectoryFinder, AnUnsetOrRelativeHomeStopsWithItsOwnReason) {
  const struct {
    const char* name;
    std::map<std::string, std::string> vars;
    std::string said;
  } cases[] = {
      {"unset", {}, "The home directory is unknown (HOME is not set)"},
      {"empty", {{"HOME", ""}}, "The home directory is unknown (HOME is not set)"},
      {"relative", {{"HOME", "rel/home"}}, "HOME is \"rel/home\", which is not an absolute path"},
      {"dot", {{"HOME", "."}}, "HOME is \".\", which is not an absolute path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DirectoryFinder finder(lookup(c.vars));
    // ADD_FAILURE records its failure only after its message is built, so a throwing data() adds
    // none and the catch checks the reason instead.
    try {
      ADD_FAILURE() << "a data folder was found: " << finder.data();
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
    }
  }
}

TEST(DirectoryFinder, PostfixesAndEnsure) {
  EXPECT_EQ(DirectoryFinder::postfix(), "/com.kalvex.os/production");
  EXPECT_EQ(DirectoryFinder::supportPostfix(), "/production");
  testing::TempDir root;
  // ensure returns the path it was given, both for an existing folder and for one not yet present,
  // and leaves no .verification file.
  EXPECT_EQ(DirectoryFinder::ensure(root.path()), root.path());
  EXPECT_FALSE(fs::exists(root.path() / ".verification"));
  EXPECT_EQ(DirectoryFinder::ensure(root.path() / "absent"), root.path() / "absent");
}

}  // namespace
}  // namespace kalvex::service
