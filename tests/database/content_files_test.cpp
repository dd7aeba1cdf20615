#include "database/content_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <sstream>

namespace kalvex::database {
namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(NewFile, IsWrittenPrivateAndNeverOverAnythingAlreadyThere) {
  std::random_device rd;
  const fs::path dir = fs::temp_directory_path() / ("kalvex-newfile-" + std::to_string(rd()));
  fs::create_directories(dir);
  const std::string text = "a new format's content";
  const Bytes content = gzipCompress(bytesOf(text));

  writeNewFile(dir / "new.trovel", content);
  const Bytes read = gzipDecompress(readWholeFile(dir / "new.trovel"));
  EXPECT_EQ(std::string(read.begin(), read.end()), text);
  struct stat st {};
  stat((dir / "new.trovel").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // What is at the name already stays as it is, a link's target included.
  std::ofstream(dir / "outside.txt") << "outside";
  fs::create_symlink(dir / "outside.txt", dir / "linked.trovel");
  std::ofstream(dir / "taken.trovel") << "taken";
  for (const char* name : {"new.trovel", "linked.trovel", "taken.trovel"}) {
    SCOPED_TRACE(name);
    const std::string before = textOf(dir / name);
    EXPECT_THROW(writeNewFile(dir / name, content), std::system_error);
    EXPECT_EQ(textOf(dir / name), before);
  }
  EXPECT_EQ(textOf(dir / "outside.txt"), "outside");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kalvex::database
