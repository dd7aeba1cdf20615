// The calls into libtree_sitter, shared by the library and its callers.
#pragma once

#include <cstddef>
#include <cstdint>

// Returned by value by traverseTree. Callers read `length` and `values` only; the values stay
// owned by the library (valid until the calling thread's next call).
struct IntListStruct {
  int32_t status;        // 0 parsed, 1 unknown language or bad arguments, 2 parse failed
  int32_t subtreeCount;
  int32_t languageId;
  int32_t length;
  const int32_t* values;
};
static_assert(sizeof(IntListStruct) == 24);
static_assert(offsetof(IntListStruct, length) == 12 && offsetof(IntListStruct, values) == 16);

// 1 when the library has a grammar for the label ("py", "js", ...), else 0.
using HasLanguage = int32_t(const char* label);
// The code's fingerprint read with that grammar; maxSubtrees bounds the subtree records,
// maxNodes the node types listed in each.
using TraverseTree = IntListStruct(const char* code, const char* label, int32_t maxSubtrees, int32_t maxNodes);
