#include "database/content_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "database/disk_full_error.h"
#include "service/temp_dir.h"
#include "support/file_mode.h"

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

// Content goes to a compressor of its size's class: each size on both sides of a class's bound
// is gzip that the system tool reads back whole, and compressing it again, after content of
// every other class, gives the same bytes.
TEST(Gzip, EverySizeClassWritesGzipThatReadsBackAndRepeatsItsBytes) {
  std::random_device rd;
  const fs::path dir = fs::temp_directory_path() / ("kalvex-gzip-" + std::to_string(rd()));
  fs::create_directories(dir);
  std::mt19937 random(7);
  std::vector<std::string> texts;
  for (size_t size : {0, 1, 64, 65, 128, 129, 256, 257, 1024, 1025, 4096, 4097, 8192, 8193, 70000}) {
    std::string text;
    while (text.size() < size) text += "line " + std::to_string(random() % 1000) + " of the snippet\n";
    text.resize(size);
    texts.push_back(std::move(text));
  }
  std::vector<Bytes> first;
  for (const std::string& text : texts) first.push_back(gzipCompress(bytesOf(text)));
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i].size());
    const Bytes again = gzipCompress(bytesOf(texts[i]));
    EXPECT_EQ(again, first[i]);
    const Bytes back = gzipDecompress(again);
    EXPECT_EQ(std::string(back.begin(), back.end()), texts[i]);
    const fs::path file = dir / "content.gz";
    writeWholeFile(file, again, false);
    std::string unpacked;
    if (FILE* pipe = popen(("gzip -dc '" + file.string() + "'").c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) unpacked.append(buffer, n);
      EXPECT_EQ(pclose(pipe), 0);
    }
    EXPECT_EQ(unpacked, texts[i]);
  }
  fs::remove_all(dir);
}

// What decompressing `bytes` ends with: the error's text, or how much content it read. On a
// thread of its own, so that a decompression that never ends fails the test instead of hanging it.
std::string decompressionOutcome(const Bytes& bytes) {
  auto outcome = std::make_shared<std::promise<std::string>>();
  std::future<std::string> ended = outcome->get_future();
  std::thread([bytes, outcome] {
    try {
      outcome->set_value("read as " + std::to_string(gzipDecompress(bytes).size()) + " bytes of content");
    } catch (const std::exception& e) {
      outcome->set_value(e.what());
    }
  }).detach();
  if (ended.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return "never ended";
  return ended.get();
}

// A content file that was cut short, damaged or never gzip is an error, never content: read as
// content it would show a snippet that is not the user's, or an empty one.
TEST(Gzip, DamagedContentIsRefusedNeverReadAsContent) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "def line_" + std::to_string(i) + "(): return " + std::to_string(i * 7) + "\n";
  const Bytes whole = gzipCompress(bytesOf(text));
  ASSERT_GT(whole.size(), 100u);
  auto cut = [&](size_t size) { return Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(size)); };
  auto flipped = [&](size_t at) {
    Bytes damaged = whole;
    damaged[at] ^= 0x55;
    return damaged;
  };
  const struct {
    const char* name;
    Bytes bytes;
    const char* says;
  } cases[] = {
      {"empty", {}, "Invalid gzip content"},
      {"plain text", Bytes(text.begin(), text.begin() + 200), "Invalid gzip content"},
      {"the header alone", cut(10), "cut short"},
      {"cut in the middle", cut(whole.size() / 2), "cut short"},
      {"cut before its check sum", cut(whole.size() - 8), "cut short"},
      {"a damaged byte in the middle", flipped(whole.size() / 2), "Invalid gzip content"},
      {"a damaged check sum", flipped(whole.size() - 6), "Invalid gzip content"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string outcome = decompressionOutcome(c.bytes);
    EXPECT_NE(outcome.find(c.says), std::string::npos) << outcome;
  }
  // The same thread reads whole content again after each refusal.
  const Bytes back = gzipDecompress(whole);
  EXPECT_EQ(std::string(back.begin(), back.end()), text);
}

TEST(ReadWholeFile, AMissingFileOrAFolderIsAnErrorNotEmptyContent) {
  service::testing::TempDir root;
  fs::create_directory(root.path() / "folder.trovel");
  for (const char* name : {"missing.trovel", "folder.trovel"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(readWholeFile(root.path() / name), std::system_error);
  }
}

// A replaced file is the new content whole, private, or else the old one untouched: nothing is
// written through a link at the temporary name, and a refused rename leaves no temporary.
TEST(WholeFile, ReplacesPrivatelyOrLeavesTheOldFileAndNoTemporary) {
  service::testing::TempDir root;
  const fs::path file = root.path() / "f.trovel", temp = root.path() / "f.trovel.partial";
  std::ofstream(file) << "old";
  chmod(file.c_str(), 0644);
  writeWholeFile(file, "new");
  EXPECT_EQ(textOf(file), "new");
  EXPECT_EQ(kalvex::testing::modeOf(file), 0600u);
  EXPECT_FALSE(fs::exists(temp));

  // A link at the temporary name: its target, outside, is not written.
  std::ofstream(root.path() / "outside.txt") << "outside";
  fs::create_symlink(root.path() / "outside.txt", temp);
  EXPECT_THROW(writeWholeFile(file, "through the link"), std::system_error);
  EXPECT_EQ(textOf(root.path() / "outside.txt"), "outside");
  EXPECT_EQ(textOf(file), "new");
  fs::remove(temp);

  // The name is taken by a folder with something in it: the rename is refused.
  const fs::path taken = root.path() / "taken.trovel";
  fs::create_directory(taken);
  std::ofstream(taken / "inside") << "inside";
  EXPECT_THROW(writeWholeFile(taken, "content"), std::system_error);
  EXPECT_EQ(textOf(taken / "inside"), "inside");
  EXPECT_FALSE(fs::exists(root.path() / "taken.trovel.partial"));
}

// A write the disk refuses part way fails, and what it wrote goes: a new file is removed, a
// replaced one keeps its old content. A full disk is told as such, so that the caller can answer
// that nothing was stored.
TEST(FailedWrite, FailsAndLeavesNoPartOfTheNewContent) {
  service::testing::TempDir root;
  const Bytes content(64 * 1024, 'x');
  const fs::path fresh = root.path() / "fresh.trovel", replaced = root.path() / "replaced.trovel";
  std::ofstream(replaced) << "old";

  // Files may grow to 4 KiB: a write past that is refused (EFBIG, its signal ignored).
  {
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const struct {
      const char* name;
      std::function<void()> write;
    } writers[] = {
        {"a new file", [&] { writeNewFile(fresh, content); }},
        {"a replaced file", [&] { writeWholeFile(replaced, content); }},
    };
    for (const auto& w : writers) {
      SCOPED_TRACE(w.name);
      EXPECT_THROW(w.write(), std::system_error);
    }
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
  }
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_EQ(textOf(replaced), "old");
  EXPECT_FALSE(fs::exists(root.path() / "replaced.trovel.partial"));

  // A full disk: the temporary name is the system's always-full device.
  const fs::path temp = root.path() / "replaced.trovel.partial";
  if (mknod(temp.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) GTEST_SKIP() << "cannot make a device node here";
  EXPECT_THROW(writeWholeFile(replaced, content), DiskFullError);
  EXPECT_EQ(textOf(replaced), "old");
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
}

// A name for a file beside the store is one plain segment: nothing that climbs out of its folder
// or names another, and no longer than a file name may be.
TEST(SafeFileSegment, OnlyAPlainFileNameIsAccepted) {
  const struct {
    std::string segment;
    bool safe;
  } cases[] = {
      {"f1.trovel", true},
      {"3c1d-44 copy_2+x.text", true},
      {std::string(255, 'a'), true},
      {std::string(256, 'a'), false},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"../f1.trovel", false},
      {"a\\b", false},
      {std::string("a\0b", 3), false},
      {"line\nbreak", false},
      {"~", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.segment.size() > 40 ? std::to_string(c.segment.size()) + " characters" : c.segment);
    EXPECT_EQ(isSafeFileSegment(c.segment), c.safe);
    if (c.safe) {
      EXPECT_EQ(safeFileSegment(c.segment, "the content file"), c.segment);
    } else {
      EXPECT_THROW(safeFileSegment(c.segment, "the content file"), FileNameError);
    }
  }
}

}  // namespace
}  // namespace kalvex::database
