// The check a row passes before the store inserts or replaces it: each NOT NULL column it binds
// holds a value, and an insert gives every column that needs one (NOT NULL, no default) a value.
// Converter columns are not checked. A row that fails is refused with every failed column named,
// and nothing is written:
//
//   Sorry, MoorTag(id: t1, tagText: null, ...) cannot be used for that because: \n
//   • tagText: This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.\n
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/row.h"

namespace kalvex::database {

inline constexpr std::string_view kNullInNotNullColumn =
    "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.";
inline constexpr std::string_view kRequiredValueMissing = "This value was required, but isn't present";

class VerificationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using BoundColumns = std::vector<std::pair<std::string_view, SqlValue>>;

// One line per failed column of R, in column order ("• <field name>: <failure>\n"); empty when
// `bound` (the row's columns as toColumns gives them) can be written.
template <RowType R>
std::string integrityFailures(const BoundColumns& bound, bool inserting) {
  std::string lines;
  size_t next = 0;  // bound columns come in column order
  forEachColumn<R>([&](const auto& c) {
    using C = std::decay_t<decltype(c)>;
    const SqlValue* value = nullptr;
    if (next < bound.size() && bound[next].first == c.sqlName) value = &bound[next++].second;
    if constexpr (C::CodecType::kConverted) return;
    std::string_view failure;
    if (value) {
      if (!C::kNullable && isNull(*value)) failure = kNullInNotNullColumn;
    } else if (inserting && c.requiredOnInsert()) {
      failure = kRequiredValueMissing;
    }
    if (failure.empty()) return;
    lines.append("• ").append(c.fieldName).append(": ").append(failure).append("\n");
  });
  return lines;
}

// Throws VerificationError when `bound`, the columns of `row`, cannot be written.
template <class W>
void checkBoundColumns(const W& row, const BoundColumns& bound, bool inserting) {
  const std::string lines = integrityFailures<RowRecord<W>>(bound, inserting);
  if (!lines.empty()) throw VerificationError("Sorry, " + rowText(row) + " cannot be used for that because: \n" + lines);
}

// The store calls this with `inserting` set before every insert and every replace.
template <class W>
  requires RowType<RowRecord<W>>
void validateIntegrity(const W& row, bool inserting) {
  checkBoundColumns(row, toColumns(row, true), inserting);
}

}  // namespace kalvex::database
