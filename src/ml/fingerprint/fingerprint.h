// Structural fingerprints of code: the shape of its syntax tree as histograms of node types,
// compared with a Dice coefficient. libtree_sitter parses the code and flattens the tree into a
// list of integers; buildSnippet reads that list back into subtrees grouped by root type.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ml {

// Node type -> occurrences, in first-seen order.
struct Subtree {
  std::vector<std::pair<int32_t, int64_t>> nodeCounts;
  int32_t rootType = 0;

  // 2c / (2c + a + b) over the node counts: c starts at 1 and takes what both share, a and b
  // what only one side has. 0 when the root types differ.
  double compare(const Subtree& other) const;
};

struct Snippet {
  int32_t languageId = 0;
  // Root type -> its subtrees in the order met; root types in first-seen order.
  std::vector<std::pair<int32_t, std::vector<Subtree>>> subtrees;

  const std::vector<Subtree>* subtreesOf(int32_t rootType) const;

  // Scores each of this snippet's subtrees against its best partner of the same root type in
  // `other`; not symmetric. 0 when the languages differ, 1 for equal fingerprints.
  double compare(const Snippet& other) const;
};

// The fingerprint of `code` read as `language` (a label such as "py"): empty when either text is
// empty, when libtree_sitter has no grammar for it, or when the list's last value is 2 or less.
// Throws kalvex::Exception when the library cannot be loaded, kalvex::Error "No element" when
// the library answers no value at all.
std::vector<int32_t> getVector(const std::string& code, const std::string& language);

// Throws std::out_of_range for a list too short to hold a snippet.
Snippet buildSnippet(const std::vector<int32_t>& values);

}  // namespace ml
