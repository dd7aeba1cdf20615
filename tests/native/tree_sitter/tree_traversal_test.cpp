/*
 * Loads the tree-sitter shared library once for the suite and checks two of its entry points.
 * has_language says whether a label has a grammar, and traverseTree turns source code into a flat
 * list of int32 values. The list holds one record per subtree, each a mark, a count n, n node
 * types and a root type, and ends with a closing record whose root is the language id, followed by
 * a final count. parse splits the list back into these parts. SetUpTestSuite must resolve both
 * pointers before any test calls them.
 */
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tree_sitter_abi.h"

namespace {

// One record as parse reads it: its leading mark, its node types, and the root value that ends it.
struct Record {
  int32_t mark;
  std::vector<int32_t> types;
  int32_t root;
};

// The list read as the fingerprint reader reads it: records, then the language and the count.
struct Parsed {
  std::vector<Record> records;
  int32_t languageId = 0;
  int32_t last = 0;
};

// For {1, 2, 150, 160, 120, 1, 0, 7, 1}, the first record has mark 1, types {150, 160} and root
// 120, so p moves to 5. The second record has no types and root 7, so p moves to 8. With p + 2
// past the end the loop stops; languageId is v[7] = 7, the closing root, and last is v[8] = 1.
Parsed parse(const std::vector<int32_t>& v) {
  Parsed parsed;
  size_t p = 0;
  // A record takes at least three values, so fewer than three remaining means only the trailing
  // count is left.
  while (p + 2 < v.size()) {
    const auto n = static_cast<size_t>(v.at(p + 1));
    Record record{v.at(p), {v.begin() + static_cast<long>(p) + 2, v.begin() + static_cast<long>(p + 2 + n)},
                  v.at(p + 2 + n)};
    parsed.records.push_back(record);
    p += 3 + n;
  }
  EXPECT_EQ(p + 1, v.size()) << "exactly one value follows the records";
  parsed.languageId = v.at(p - 1);
  parsed.last = v.at(p);
  return parsed;
}

class TreeTraversalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_LOCAL keeps the library's symbols out of the global namespace; the entry points are
    // reached only through dlsym.
    handle_ = dlopen((std::string(KALVEX_BINARY_DIR) + "/bin/libtree_sitter.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    hasLanguage_ = reinterpret_cast<HasLanguage*>(dlsym(handle_, "has_language"));
    traverseTree_ = reinterpret_cast<TraverseTree*>(dlsym(handle_, "traverseTree"));
    ASSERT_NE(hasLanguage_, nullptr);
    ASSERT_NE(traverseTree_, nullptr);
  }

  static std::vector<int32_t> traverse(const std::string& code, const char* language, int32_t maxSubtrees = 100,
                                       int32_t maxNodes = 50) {
    // The values are copied out of the returned struct into a vector the test owns.
    const IntListStruct result = traverseTree_(code.c_str(), language, maxSubtrees, maxNodes);
    return {result.values, result.values + result.length};
  }

  static inline void* handle_ = nullptr;
  static inline HasLanguage* hasLanguage_ = nullptr;
  static inline TraverseTree* traverseTree_ = nullptr;
};

// The sample has a function with a loop and a branch, then a class, so its tree has several
// subtrees.
const char* const kPython =
    "def total(items):\n"
    "    result = 0\n"
    "    for item in items:\n"
    "        if item > 0:\n"
    "            result += item\n"
    "    return result\n"
    "\n"
    "class Basket:\n"
    "    def __init__(self):\n"
    "        self.items = []\n";

TEST_F(TreeTraversalTest, KnowsTheClassifierLabelsThatHaveAGrammar) {
  const std::vector<std::string> known{"bat", "c",  "cc", "cpp", "css", "dart",  "go",  "html",  "hs",
                                       "java", "js", "lua", "md",  "m",   "matlab", "pl",  "php",  "ps1",
                                       "py",  "r",  "rb",  "rs",  "sql", "scala", "sh",  "swift", "tex", "ts"};
  for (const std::string& label : known) EXPECT_EQ(hasLanguage_(label.c_str()), 1) << label;
  // Labels are matched exactly: upper case, full language names, unlisted labels and the empty
  // string all answer 0.
  for (const char* label : {"coffee", "erl", "PY", "python", "kotlin", ""}) {
    EXPECT_EQ(hasLanguage_(label), 0) << label;
  }
  EXPECT_EQ(hasLanguage_(nullptr), 0);
}

TEST_F(TreeTraversalTest, ListHoldsRecordsThenLanguageThenCount) {
  const std::vector<int32_t> values = traverse(kPython, "py");
  const Parsed parsed = parse(values);
  // The closing record names the language and reads as one more, empty, subtree.
  ASSERT_GE(parsed.records.size(), 4u);
  const Record& closing = parsed.records.back();
  EXPECT_EQ(closing.mark, 1);
  EXPECT_TRUE(closing.types.empty());
  EXPECT_EQ(closing.root, parsed.languageId);
  // The final count leaves out the closing record.
  EXPECT_EQ(parsed.last, static_cast<int32_t>(parsed.records.size() - 1));
  for (size_t i = 0; i + 1 < parsed.records.size(); ++i) {
    const Record& r = parsed.records[i];
    EXPECT_EQ(r.mark, 1);
    EXPECT_GE(r.root, 100) << "roots are shifted grammar symbols";
    for (int32_t type : r.types) EXPECT_GE(type, 100);
  }
  // Same code, same list; another language, another id.
  EXPECT_EQ(traverse(kPython, "py"), values);
  // Only the language id is compared between the two languages.
  EXPECT_NE(parse(traverse("function f(a) { return a + 1; }\nf(1);\nf(2);\n", "js")).languageId, parsed.languageId);
}

TEST_F(TreeTraversalTest, ReservedValuesMarkSyntaxErrorsOnly) {
  const struct {
    const char* language;
    const char* code;
  } clean[] = {
      {"c", "int main(void) { int x = 1; while (x < 10) { x++; } return x; }"},
      {"cc", "class A { int F(int x) { if (x > 1) { return x; } return 0; } }"},
      {"cpp", "template <class T> T twice(T x) { return x * 2; } int main() { return twice(1); }"},
      {"go", "package main\nfunc add(a int, b int) int {\n\tif a > b {\n\t\treturn a\n\t}\n\treturn a + b\n}\n"},
      {"java", "class A { int f(int x) { for (int i = 0; i < x; i++) { x += i; } return x; } }"},
      {"js", "const f = (a) => { if (a) { return [1, 2].map(x => x * a); } return null; };"},
      {"py", kPython},
      {"rb", "def add(a, b)\n  if a > b\n    a\n  else\n    a + b\n  end\nend\n"},
      {"rs", "fn add(a: i32, b: i32) -> i32 { if a > b { a } else { a + b } }"},
      {"ts", "function add(a: number, b: number): number { if (a > b) { return a; } return a + b; }"},
      {"sh", "for f in *.txt; do\n  if [ -f \"$f\" ]; then\n    echo \"$f\"\n  fi\ndone\n"},
  };
  for (const auto& c : clean) {
    const std::vector<int32_t> values = traverse(c.code, c.language);
    ASSERT_FALSE(values.empty()) << c.language;
    // In code that parses cleanly, 44 and -1 appear nowhere, and no record lists a node type of 0.
    EXPECT_EQ(std::count(values.begin(), values.end(), 44), 0) << c.language;
    EXPECT_EQ(std::count(values.begin(), values.end(), -1), 0) << c.language;
    for (const Record& r : parse(values).records) {
      EXPECT_EQ(std::count(r.types.begin(), r.types.end(), 0), 0) << c.language;
    }
  }
  // A stray token becomes an error node (-1); a missing one is invented by the parser (44).
  const std::vector<int32_t> broken = traverse("def f(:\n    return", "py");
  EXPECT_GT(std::count(broken.begin(), broken.end(), -1), 0);
  const std::vector<int32_t> missing = traverse("int main(void) { return 1 }", "c");
  EXPECT_GT(std::count(missing.begin(), missing.end(), 44), 0);
}

TEST_F(TreeTraversalTest, BoundsLimitRecordsAndNodesWithoutCountsOf44) {
  std::string big;
  for (int i = 0; i < 60; ++i) {
    big += "def f" + std::to_string(i) + "(a, b, c):\n    x = [a, b, c, a + b, b + c, a * b * c]\n    return x\n";
  }
  // The file has sixty functions, far more than either limit of 2 subtrees or 3 nodes.
  const Parsed limited = parse(traverse(big, "py", 2, 3));
  EXPECT_EQ(limited.records.size(), 3u);  // two subtrees and the closing record
  EXPECT_EQ(limited.last, 2);
  for (const Record& r : limited.records) EXPECT_LE(r.types.size(), 3u);

  // 44 subtrees, or 44 node types in one, would read as a reserved value: neither is written.
  const std::vector<int32_t> at44 = traverse(big, "py", 44, 44);
  EXPECT_EQ(std::count(at44.begin(), at44.end(), 44), 0);
  const Parsed parsed = parse(at44);
  // Here the count reads 45 although only 44 subtrees come before the closing record. The count is
  // moved off 44, unlike the records minus one rule in the test above.
  EXPECT_EQ(parsed.records.size(), 45u);
  EXPECT_EQ(parsed.last, 45);
  // No record lists exactly 44 types either.
  for (const Record& r : parsed.records) EXPECT_NE(r.types.size(), 44u);
}

TEST_F(TreeTraversalTest, UnknownLanguageOrNoCodeGivesNoValues) {
  // An unknown language, null code, a null language or a negative subtree limit each give a length
  // of 0.
  EXPECT_EQ(traverseTree_("x = 1", "kotlin", 100, 50).length, 0);
  EXPECT_EQ(traverseTree_(nullptr, "py", 100, 50).length, 0);
  EXPECT_EQ(traverseTree_("x = 1", nullptr, 100, 50).length, 0);
  EXPECT_EQ(traverseTree_("x = 1", "py", -1, 50).length, 0);
  // Code without structure still closes its list; its count says there is nothing to compare.
  const Parsed empty = parse(traverse("", "py"));
  // A count of 0 means no subtree was recorded before the closing record.
  EXPECT_EQ(empty.last, 0);
}

}  // namespace
