// has_language and traverseTree: the entry points of libtree_sitter.
//
// traverseTree parses code with the grammar of a label and returns a flat list of integers:
// one record per subtree, then a closing record that names the language, then the number of
// subtree records. A subtree record is
//   [mark, n, type_1 ... type_n, rootType]
// where mark is 1, or -1 when the subtree holds a syntax error or a missing token, the types are
// the named nodes below the root in pre-order (at most `maxNodes`, and never exactly 44), and
// rootType is the root's type. The closing record is [1, 0, languageId]; it reads as one more
// empty subtree, the same in every list of that language. Subtrees are the named nodes that
// have named children, in pre-order, at most `maxSubtrees` of them.
//
// Node types are grammar symbols moved up by kSymbolOffset, so that no ordinary node ever takes
// a value with a meaning of its own: 0 (skipped by the reader), 44 (a missing token, which the
// parser invents to recover) and -1 (an error node). Language ids lie far above every symbol.
//
// The returned values stay owned by the library: each thread keeps its last result until its
// next call.
#include <tree_sitter/api.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "grammar_table.inc"
#include "tree_sitter_abi.h"

namespace {

constexpr int32_t kSymbolOffset = 100;
constexpr int32_t kLanguageIdBase = 1000000;
constexpr int32_t kErrorValue = -1;
constexpr int32_t kMissingValue = 44;
constexpr int32_t kCleanMark = 1;
// A runaway parse of pathological input is cut off rather than holding the caller.
constexpr uint64_t kParseTimeoutMicros = 2'000'000;

thread_local std::vector<int32_t> lastResult;

int grammarIndex(const char* label) {
  if (label == nullptr) return -1;
  for (size_t i = 0; i < sizeof(kGrammars) / sizeof(kGrammars[0]); ++i) {
    if (std::strcmp(kGrammars[i].label, label) == 0) return static_cast<int>(i);
  }
  return -1;
}

int32_t nodeValue(TSNode node) {
  if (ts_node_is_missing(node)) return kMissingValue;
  if (ts_node_is_null(node) || ts_node_symbol(node) == static_cast<TSSymbol>(-1)) return kErrorValue;
  return static_cast<int32_t>(ts_node_symbol(node)) + kSymbolOffset;
}

bool hasNamedChild(TSNode node) { return ts_node_named_child_count(node) > 0; }

// Named descendants of `root` in pre-order (plus missing tokens, which are rarely named),
// at most `limit`.
void collectDescendants(TSNode root, int32_t limit, std::vector<int32_t>& out) {
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  int32_t taken = 0;
  bool descending = ts_tree_cursor_goto_first_child(&cursor);
  while (descending && taken < limit) {
    TSNode node = ts_tree_cursor_current_node(&cursor);
    if (ts_node_is_named(node) || ts_node_is_missing(node)) {
      out.push_back(nodeValue(node));
      ++taken;
    }
    if (ts_tree_cursor_goto_first_child(&cursor) || ts_tree_cursor_goto_next_sibling(&cursor)) continue;
    descending = false;
    while (ts_tree_cursor_goto_parent(&cursor)) {
      if (ts_node_eq(ts_tree_cursor_current_node(&cursor), root)) break;
      if (ts_tree_cursor_goto_next_sibling(&cursor)) {
        descending = true;
        break;
      }
    }
  }
  ts_tree_cursor_delete(&cursor);
}

void appendSubtree(TSNode node, int32_t maxNodes, std::vector<int32_t>& out) {
  out.push_back(ts_node_has_error(node) ? kErrorValue : kCleanMark);
  const size_t countAt = out.size();
  out.push_back(0);
  collectDescendants(node, maxNodes, out);
  // A count is a plain number and must not read as a reserved value.
  if (out.size() - countAt - 1 == static_cast<size_t>(kMissingValue)) out.pop_back();
  out[countAt] = static_cast<int32_t>(out.size() - countAt - 1);
  out.push_back(nodeValue(node));
}

// Pre-order over all nodes; named nodes with named children become subtree records.
int32_t appendSubtrees(TSNode root, int32_t maxSubtrees, int32_t maxNodes, std::vector<int32_t>& out) {
  int32_t count = 0;
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  bool more = true;
  while (more && count < maxSubtrees) {
    TSNode node = ts_tree_cursor_current_node(&cursor);
    if (ts_node_is_named(node) && hasNamedChild(node)) {
      appendSubtree(node, maxNodes, out);
      ++count;
    }
    if (ts_tree_cursor_goto_first_child(&cursor) || ts_tree_cursor_goto_next_sibling(&cursor)) continue;
    more = false;
    while (ts_tree_cursor_goto_parent(&cursor)) {
      if (ts_tree_cursor_goto_next_sibling(&cursor)) {
        more = true;
        break;
      }
    }
  }
  ts_tree_cursor_delete(&cursor);
  return count;
}

IntListStruct answer(int32_t status, int32_t subtrees, int32_t languageId) {
  return {status, subtrees, languageId, static_cast<int32_t>(lastResult.size()), lastResult.data()};
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t has_language(const char* label) {
  return grammarIndex(label) >= 0 ? 1 : 0;
}

// maxSubtrees bounds the number of subtree records, maxNodes the node types listed per record.
// An unknown language or a failed parse gives an empty list.
extern "C" __attribute__((visibility("default"))) IntListStruct traverseTree(const char* code, const char* label,
                                                                            int32_t maxSubtrees, int32_t maxNodes) {
  lastResult.clear();
  const int index = grammarIndex(label);
  if (code == nullptr || index < 0 || maxSubtrees < 0 || maxNodes < 0) return answer(1, 0, 0);
  const int32_t languageId = kLanguageIdBase + index;

  std::unique_ptr<TSParser, void (*)(TSParser*)> parser(ts_parser_new(), ts_parser_delete);
  if (!ts_parser_set_language(parser.get(), kGrammars[index].language())) return answer(1, 0, languageId);
  ts_parser_set_timeout_micros(parser.get(), kParseTimeoutMicros);
  const auto length = static_cast<uint32_t>(std::strlen(code));
  std::unique_ptr<TSTree, void (*)(TSTree*)> tree(ts_parser_parse_string(parser.get(), nullptr, code, length),
                                                  ts_tree_delete);
  if (!tree) return answer(2, 0, languageId);

  const int32_t count = appendSubtrees(ts_tree_root_node(tree.get()), maxSubtrees, maxNodes, lastResult);
  // The last value only has to exceed 2 for a list worth comparing; 44 is reserved.
  const int32_t last = count == kMissingValue ? kMissingValue + 1 : count;
  lastResult.insert(lastResult.end(), {kCleanMark, 0, languageId, last});
  return answer(0, count, languageId);
}
