/*
 * Tests identity storage: identityFile builds the path of a per-kind identity file under a data
 * directory, and readOrCreateIdentity returns the identifier already stored there or writes
 * "identifier+machine" when the file holds none. identifierOf reads the text before the first '+'.
 */
#include "service/identity_io.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "service/temp_dir.h"

namespace kalvex::service {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary, so a trailing newline or '+' is seen exactly as stored.
std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(IdentityIO, CreatesOnceThenReadsBack) {
  testing::TempDir data;
  const fs::path file = identityFile(data.path(), "os");
  EXPECT_EQ(file, fs::path(data.path().string() + "/Kalvex/.identity/.os"));
  // With no machine given, the stored suffix is "unknown".
  EXPECT_EQ(readOrCreateIdentity(file, "first-uuid", std::nullopt), "first-uuid");
  EXPECT_EQ(read(file), "first-uuid+unknown");
  // The file already holds an identifier, so the new identifier and machine are ignored and the
  // file is left unchanged.
  EXPECT_EQ(readOrCreateIdentity(file, "second-uuid", "machine"), "first-uuid");
  EXPECT_EQ(read(file), "first-uuid+unknown");
  // No ".tmp" file is left beside the identity file once writing is done.
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST(IdentityIO, ReadingRule) {
  EXPECT_EQ(identifierOf("A+M"), "A");
  // Nothing is trimmed, so a trailing newline stays part of the identifier.
  EXPECT_EQ(identifierOf("A\n"), "A\n");
  EXPECT_EQ(identifierOf("A+B+C"), "A");
  EXPECT_EQ(identifierOf(""), "");
  testing::TempDir data;
  const fs::path file = identityFile(data.path(), "VS_CODE");
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "A\n";
  EXPECT_EQ(readOrCreateIdentity(file, "unused", "machine"), "A\n");
}

TEST(IdentityIO, EmptyOrUnreadableFilesAreMadeAnew) {
  testing::TempDir data;
  const fs::path file = identityFile(data.path(), "JETBRAINS");
  fs::create_directories(file.parent_path());
  // An empty file and one whose text before '+' is empty both count as holding no identifier.
  for (const char* content : {"", "+machine"}) {
    std::ofstream(file, std::ios::trunc) << content;
    EXPECT_EQ(readOrCreateIdentity(file, "fresh-uuid", "machine"), "fresh-uuid") << content;
    EXPECT_EQ(read(file), "fresh-uuid+machine");
    EXPECT_EQ(readOrCreateIdentity(file, "another", "machine"), "fresh-uuid") << "kept afterwards";
  }
  fs::permissions(file, fs::perms::none);
  // The check runs only when the open really fails, because root can read the file whatever its
  // permissions.
  if (!std::ifstream(file)) {  // root reads whatever the permissions say
    EXPECT_EQ(readOrCreateIdentity(file, "third-uuid", "machine"), "third-uuid");
    EXPECT_EQ(read(file), "third-uuid+machine");
  }
}

TEST(IdentityIO, OnlySafeNames) {
  testing::TempDir data;
  // Rejected: empty and dot-only names, path separators, a leading dot, a space and a control
  // character.
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", ".hidden", "a b", "a\n"}) {
    EXPECT_THROW(identityFile(data.path(), bad), std::invalid_argument) << bad;
  }
  for (const char* good : {"os", "VS_CODE", "chrome-mv3", "a.b"}) {
    EXPECT_NO_THROW(identityFile(data.path(), good)) << good;
  }
}

TEST(IdentityIO, WriteFailureThrows) {
  testing::TempDir data;
  // A plain file named Kalvex keeps the identity directory from being made, so creating the
  // identity throws.
  std::ofstream(data.path() / "Kalvex") << "a file where a directory belongs";
  EXPECT_ANY_THROW(readOrCreateIdentity(identityFile(data.path(), "os"), "id", std::nullopt));
}

}  // namespace
}  // namespace kalvex::service
