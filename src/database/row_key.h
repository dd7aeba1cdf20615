// Keys that meet a read and the writes that change what it read: a read of the rows whose text
// column holds a value, or of a whole table. Keys are 64-bit hashes, so two reads may share
// one; a reader then only reads again more than it had to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kalvex::database {

// Texts longer than this are no column key: a change carries none for them, and a read by such
// a text takes the key of its whole table. Hashing every long text (a list kept in one column)
// on every change of its row cost more than the reads such keys could spare.
inline constexpr size_t kLongestKeyedText = 256;
inline bool keyedText(std::string_view text) { return text.size() <= kLongestKeyedText; }

// Every row of `table`: each change of a row of the table carries this key.
uint64_t tableKey(std::string_view table);
// The rows of `table` whose text `column` is `text`: a change carries it for each text value of
// the row before and after it.
uint64_t columnKey(std::string_view table, std::string_view column, std::string_view text);

}  // namespace kalvex::database
