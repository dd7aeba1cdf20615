/*
 * Builds structural fingerprints of code and scores how alike two are. getVector asks the
 * tree-sitter library for a flat integer list. buildSnippet groups that list into subtrees keyed
 * by root node type, each holding per-type node counts. The two compare methods return Dice-style
 * scores between 0 and 1, and return 0 for different root types or languages.
 */
#include "ml/fingerprint/fingerprint.h"

#include <algorithm>
#include <stdexcept>

#include "common/errors.h"
#include "ml/native_library.h"
#include "tree_sitter_abi.h"

namespace ml {
namespace {

// These limits are passed to traverseTree for the number of subtrees and the nodes in each.
constexpr int32_t kMaxSubtrees = 100;
constexpr int32_t kMaxNodesPerSubtree = 50;

// Linear search over small key-value vectors; returns nullptr when the key is absent.
template <typename Value>
Value* findKey(std::vector<std::pair<int32_t, Value>>& entries, int32_t key) {
  auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
  return it == entries.end() ? nullptr : &it->second;
}

int64_t countOf(const Subtree& subtree, int32_t type) {
  for (const auto& [key, count] : subtree.nodeCounts) {
    if (key == type) return count;
  }
  // -1 marks an absent type, since stored counts start at 1.
  return -1;
}

}  // namespace

double Subtree::compare(const Subtree& other) const {
  if (rootType != other.rootType) return 0.0;
  // common starts at 1, so two empty subtrees score 1 and the denominator is never zero. For
  // example, {5:2, 7:1} against {5:1, 9:1} gives common 2, onlyThis 2 and onlyOther 1, for a score
  // of 4/7.
  int64_t common = 1, onlyThis = 0, onlyOther = 0;
  for (const auto& [type, count] : nodeCounts) {
    const int64_t theirs = countOf(other, type);
    if (theirs < 0) {
      onlyThis += count;
    } else {
      common += std::min(count, theirs);
      if (count > theirs) onlyThis += count - theirs;
      if (count < theirs) onlyOther += theirs - count;
    }
  }
  for (const auto& [type, count] : other.nodeCounts) {
    if (countOf(*this, type) < 0) onlyOther += count;
  }
  return 2.0 * common / (2.0 * common + onlyThis + onlyOther);
}

const std::vector<Subtree>* Snippet::subtreesOf(int32_t rootType) const {
  for (const auto& [type, list] : subtrees) {
    if (type == rootType) return &list;
  }
  return nullptr;
}

double Snippet::compare(const Snippet& other) const {
  if (languageId != other.languageId) return 0.0;
  // Each of this snippet's subtrees adds its best match among the other's subtrees with the same
  // root type. A root type found on only one side adds its list size to that side. For example,
  // best matches of 1 and 0.5 give a total of 2.5 with the starting 1, and a two-subtree type
  // found only in other makes the score 5/7.
  double total = 1.0;
  int64_t onlyThis = 0, onlyOther = 0;
  for (const auto& [type, list] : subtrees) {
    const std::vector<Subtree>* theirs = other.subtreesOf(type);
    if (theirs == nullptr) {
      onlyThis += static_cast<int64_t>(list.size());
      continue;
    }
    for (const Subtree& mine : list) {
      double best = 0.0;
      for (const Subtree& candidate : *theirs) best = std::max(best, mine.compare(candidate));
      total += best;
    }
  }
  for (const auto& [type, list] : other.subtrees) {
    if (subtreesOf(type) == nullptr) onlyOther += static_cast<int64_t>(list.size());
  }
  return 2.0 * total / (2.0 * total + onlyThis + onlyOther);
}

std::vector<int32_t> getVector(const std::string& code, const std::string& language) {
  // Empty code, an empty language, or a language the library lacks gives an empty vector before
  // traversal.
  if (code.empty() || language.empty()) return {};
  const DLib& library = loadDynamicLibrary("libtree_sitter");
  auto* traverseTree = library.function<TraverseTree>("traverseTree");
  auto* hasLanguage = library.function<HasLanguage>("has_language");
  if (hasLanguage(language.c_str()) == 0) return {};
  const IntListStruct result = traverseTree(code.c_str(), language.c_str(), kMaxSubtrees, kMaxNodesPerSubtree);
  // An empty or null result from the library throws.
  if (result.length <= 0 || result.values == nullptr) throw kalvex::Error("No element");
  std::vector<int32_t> values(result.values, result.values + result.length);
  // A list whose last value is 2 or less gives an empty vector.
  if (values.back() > 2) return values;
  return {};
}

Snippet buildSnippet(const std::vector<int32_t>& values) {
  const auto at = [&](int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(values.size())) {
      throw std::out_of_range("fingerprint index " + std::to_string(index) + " outside a list of " +
                              std::to_string(values.size()));
    }
    return values[static_cast<size_t>(index)];
  };
  Snippet snippet;
  const auto length = static_cast<int64_t>(values.size());
  int64_t p = 0;
  // Each group is read as an unread value at p, a node count n at p+1, n node types, then the root
  // type, so p advances by 3+n. Node types and root types of 0 are skipped.
  while (p < length - 2) {
    const int64_t n = at(p + 1);
    if (n < 0) throw std::out_of_range("negative node count in fingerprint");
    Subtree subtree;
    for (int64_t i = p + 2; i <= p + 1 + n; ++i) {
      const int32_t type = at(i);
      if (type == 0) continue;
      if (int64_t* count = findKey(subtree.nodeCounts, type)) {
        ++*count;
      } else {
        subtree.nodeCounts.emplace_back(type, 1);
      }
    }
    subtree.rootType = at(p + 2 + n);
    if (subtree.rootType != 0) {
      if (auto* list = findKey(snippet.subtrees, subtree.rootType)) {
        list->push_back(std::move(subtree));
      } else {
        const int32_t root = subtree.rootType;
        snippet.subtrees.emplace_back(root, std::vector<Subtree>{std::move(subtree)});
      }
    }
    p += 3 + n;
  }
  // at(p) only checks that p lies inside the list, so a list ending exactly at a group's end
  // throws. languageId is the value just before p.
  at(p);
  snippet.languageId = at(p - 1);
  return snippet;
}

}  // namespace ml
