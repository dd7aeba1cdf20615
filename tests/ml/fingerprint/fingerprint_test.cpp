/*
 * Tests the code fingerprint. Subtree::compare scores two subtrees of one root type by a Dice
 * coefficient over their node counts. Snippet::compare pairs subtrees by root type within one
 * language id. buildSnippet reads the integer vector from getVector into a Snippet. getVector
 * parses source with the tree_sitter native library, found from the anchor given to
 * setNativeLibraryAnchor, so only the GetVectorTest fixture sets that anchor.
 */
#include "ml/fingerprint/fingerprint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "common/errors.h"
#include "ml/native_library.h"

namespace {

// Puts the root first at call sites, while the aggregate stores the counts first.
ml::Subtree subtree(int32_t root, std::vector<std::pair<int32_t, int64_t>> counts) {
  return ml::Subtree{std::move(counts), root};
}

// The score is 2*common / (2*common + onlyA + onlyB), with a matching root counted as one shared
// node: two empty subtrees of root 5 share only the root, so 2/2 = 1, while different roots score
// 0.
TEST(SubtreeCompareTest, DiceOverNodeCounts) {
  EXPECT_DOUBLE_EQ(subtree(5, {}).compare(subtree(5, {})), 1.0);
  EXPECT_DOUBLE_EQ(subtree(5, {}).compare(subtree(6, {})), 0.0);
  // common = 1 + 1 = 2, onlyA = 1 + 1 = 2, onlyB = 1: 4 / 7.
  EXPECT_DOUBLE_EQ(subtree(3, {{1, 2}, {2, 1}}).compare(subtree(3, {{1, 1}, {3, 1}})), 4.0 / 7.0);
  // The smaller count is shared, the difference goes to the side that has more.
  EXPECT_DOUBLE_EQ(subtree(3, {{1, 1}}).compare(subtree(3, {{1, 4}})), 2.0 * 2 / (2.0 * 2 + 3));
  // Equal counts give common = 1 (root) + 2 = 3 with nothing left over, so 6 / 6 = 1.
  EXPECT_DOUBLE_EQ(subtree(3, {{1, 2}}).compare(subtree(3, {{1, 2}})), 1.0);
}

// compare pairs each of A's subtrees with B's subtrees of the same root type. Subtrees whose root
// type the other side lacks add to the denominator.
TEST(SnippetCompareTest, BestPartnersPerRootTypeAndLanguage) {
  ml::Snippet a{7, {{4, {subtree(4, {{1, 1}}), subtree(4, {{2, 1}})}}, {9, {subtree(9, {})}}}};
  ml::Snippet b{7, {{4, {subtree(4, {{1, 1}})}}, {8, {subtree(8, {}), subtree(8, {})}}}};
  // Root 4: the first subtree matches fully (1), the second scores 2/(2+1+1) = 0.5 against its
  // best partner; root 9 only in A (1), root 8 only in B (2). total = 1 + 1 + 0.5.
  const double total = 2.5;
  EXPECT_DOUBLE_EQ(a.compare(b), 2 * total / (2 * total + 1 + 2));
  // Not symmetric: B's one subtree of type 4 finds its perfect partner.
  EXPECT_DOUBLE_EQ(b.compare(a), 2 * 2.0 / (2 * 2.0 + 2 + 1));
  // Against itself a snippet leaves nothing unmatched on either side, so the score is 1.
  EXPECT_DOUBLE_EQ(a.compare(a), 2 * 4.0 / (2 * 4.0));
  // A copy that differs only in language id scores 0, because subtrees are compared only within
  // one language.
  ml::Snippet other = a;
  other.languageId = 8;
  EXPECT_DOUBLE_EQ(a.compare(other), 0.0);
}

// buildSnippet groups the subtree records of getVector's vector by root type and keeps the
// language id apart.
TEST(BuildSnippetTest, ReadsRecordsAndTheLanguageBeforeTheEnd) {
  const ml::Snippet snippet = ml::buildSnippet({9, 2, 7, 0, 4, 11, 3});
  EXPECT_EQ(snippet.languageId, 4);
  ASSERT_EQ(snippet.subtrees.size(), 1u);
  EXPECT_EQ(snippet.subtrees[0].first, 4);
  ASSERT_EQ(snippet.subtrees[0].second.size(), 1u);
  EXPECT_EQ(snippet.subtrees[0].second[0].nodeCounts, (std::vector<std::pair<int32_t, int64_t>>{{7, 1}}));

  // Counts in first-seen order; root 0 records are not kept; lists per root in order met.
  const ml::Snippet two = ml::buildSnippet({1, 3, 5, 6, 5, 4, 1, 1, 6, 0, 1, 1, 5, 4, 1, 0, 77, 2});
  EXPECT_EQ(two.languageId, 77);
  ASSERT_EQ(two.subtrees.size(), 2u);
  EXPECT_EQ(two.subtrees[0].first, 4);
  ASSERT_EQ(two.subtrees[0].second.size(), 2u);
  EXPECT_EQ(two.subtrees[0].second[0].nodeCounts, (std::vector<std::pair<int32_t, int64_t>>{{5, 2}, {6, 1}}));
  EXPECT_EQ(two.subtrees[0].second[1].nodeCounts, (std::vector<std::pair<int32_t, int64_t>>{{5, 1}}));
  EXPECT_EQ(two.subtrees[1].first, 77);

  // Vectors too short for a whole snippet, or whose values do not fit the record layout, throw
  // std::out_of_range. The printed size tells which input failed.
  for (const std::vector<int32_t>& bad :
       {std::vector<int32_t>{}, {1}, {1, 2}, {1, 5, 3, 4}, {1, -3, 2, 2, 2}}) {
    EXPECT_THROW(ml::buildSnippet(bad), std::out_of_range) << bad.size();
  }
}

class GetVectorTest : public ::testing::Test {
 protected:
  // getVector loads tree_sitter through this anchor. TearDown clears it, so a later test does not
  // inherit it.
  void SetUp() override { ml::setNativeLibraryAnchor(KALVEX_BINARY_DIR); }
  void TearDown() override { ml::setNativeLibraryAnchor({}); }
};

TEST_F(GetVectorTest, EmptyInputsNeedNoLibrary) {
  // An anchor with no libraries shows that empty code or an empty language return before any load,
  // while a real request fails.
  ml::setNativeLibraryAnchor(std::filesystem::temp_directory_path() / "kalvex_no_native_libraries");
  EXPECT_TRUE(ml::getVector("", "py").empty());
  EXPECT_TRUE(ml::getVector("x = 1", "").empty());
  try {
    ml::getVector("x = 1", "py");
    FAIL() << "the library is not there";
  } catch (const kalvex::Exception& e) {
    // rfind at position 0 matches only at the start, so this checks a prefix and leaves the
    // loader's reason free.
    EXPECT_EQ(std::string(e.what()).rfind("Failed to load Dynamic Library libtree_sitter due to ", 0), 0u);
  }
}

TEST_F(GetVectorTest, UnknownLanguagesAndTinyTreesGiveNothing) {
  // Labels that getVector does not fingerprint give an empty vector, not an error.
  EXPECT_TRUE(ml::getVector("x = 1", "kotlin").empty());
  EXPECT_TRUE(ml::getVector("x = 1", "erl").empty());
  EXPECT_TRUE(ml::getVector("x = 1", "coffee").empty());
  // A module holding one expression: two subtrees, refused; an assignment makes three.
  EXPECT_TRUE(ml::getVector("x", "py").empty());
  const std::vector<int32_t> three = ml::getVector("x = 1", "py");
  ASSERT_FALSE(three.empty());
  EXPECT_EQ(three.back(), 3);
}

// Renaming every identifier keeps the score at 1, so names are not counted. Unrelated code still
// shares some node types and lands between 0 and 0.8.
TEST_F(GetVectorTest, SimilarCodeScoresHigherThanDifferentCode) {
  const std::string original =
      "def total(items):\n    result = 0\n    for item in items:\n        result += item\n    return result\n";
  const std::string renamed =
      "def add_all(values):\n    acc = 0\n    for v in values:\n        acc += v\n    return acc\n";
  const std::string different = "class Point:\n    def __init__(self, x, y):\n        self.x = x\n        self.y = y\n";
  const ml::Snippet a = ml::buildSnippet(ml::getVector(original, "py"));
  EXPECT_DOUBLE_EQ(a.compare(ml::buildSnippet(ml::getVector(original, "py"))), 1.0);
  EXPECT_DOUBLE_EQ(a.compare(ml::buildSnippet(ml::getVector(renamed, "py"))), 1.0);  // same shape
  const double far = a.compare(ml::buildSnippet(ml::getVector(different, "py")));
  EXPECT_GT(far, 0.0);
  EXPECT_LT(far, 0.8);
  // The same text read as another language has another language id.
  const std::vector<int32_t> asRuby = ml::getVector(original, "rb");
  ASSERT_FALSE(asRuby.empty());
  EXPECT_DOUBLE_EQ(a.compare(ml::buildSnippet(asRuby)), 0.0);
}

// Perl, MATLAB and Batch, whose grammars are built for the runtime's language ABI: the same
// shape under other names scores 1.0, other code of the language less.
TEST_F(GetVectorTest, PerlMatlabAndBatchAreFingerprinted) {
  const struct {
    const char* language;
    std::string original, renamed, different;
  } cases[] = {
      {"pl",
       "sub total {\n    my @items = @_;\n    my $sum = 0;\n    foreach my $item (@items) {\n        $sum += $item;\n"
       "    }\n    return $sum;\n}\n",
       "sub add_all {\n    my @values = @_;\n    my $acc = 0;\n    foreach my $v (@values) {\n        $acc += $v;\n"
       "    }\n    return $acc;\n}\n",
       "my %count;\nwhile (my $line = <STDIN>) {\n    chomp $line;\n    $count{$line}++;\n}\n"
       "print \"$_: $count{$_}\\n\" for sort keys %count;\n"},
      {"matlab",
       "function s = total(items)\n  s = 0;\n  for i = 1:numel(items)\n    s = s + items(i);\n  end\nend\n",
       "function acc = add_all(values)\n  acc = 0;\n  for k = 1:numel(values)\n    acc = acc + values(k);\n  end\nend\n",
       "x = linspace(0, 1, 50);\ny = sin(2 * pi * x);\nif max(y) > 0.5\n  disp('peak');\nelse\n  disp('flat');\nend\n"},
      {"bat",
       "@echo off\nset TOTAL=0\nfor %%i in (1 2 3) do (\n  set /a TOTAL+=%%i\n)\necho %TOTAL%\n",
       "@echo off\nset SUM=0\nfor %%n in (4 5 6) do (\n  set /a SUM+=%%n\n)\necho %SUM%\n",
       "@echo off\nif exist build (\n  rmdir /s /q build\n) else (\n  mkdir build\n)\ncopy *.txt build\n"},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE tags each failure with the language label, since the one loop runs all three
    // cases.
    SCOPED_TRACE(c.language);
    const std::vector<int32_t> vector = ml::getVector(c.original, c.language);
    ASSERT_FALSE(vector.empty());
    const ml::Snippet a = ml::buildSnippet(vector);
    EXPECT_DOUBLE_EQ(a.compare(ml::buildSnippet(ml::getVector(c.renamed, c.language))), 1.0);
    const std::vector<int32_t> other = ml::getVector(c.different, c.language);
    ASSERT_FALSE(other.empty());
    EXPECT_LT(a.compare(ml::buildSnippet(other)), 0.8);
    const std::vector<int32_t> asPython = ml::getVector(c.original, "py");
    // Read as Python, the text can form a tree too small to fingerprint and come back empty, so
    // the cross-language 0 is checked only when a vector exists.
    if (!asPython.empty()) {
      EXPECT_DOUBLE_EQ(a.compare(ml::buildSnippet(asPython)), 0.0);
    }
  }
}

}  // namespace
