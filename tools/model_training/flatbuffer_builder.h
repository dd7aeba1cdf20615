// A small flat-buffer writer: a tree of tables (scalars, strings, vectors of scalars and of
// tables) serialized front to back, each child placed after the table that points to it so
// that every stored offset is positive, and every value aligned to its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace model_training {

class FlatTable {
 public:
  FlatTable& scalar8(int id, std::uint8_t value) { return raw(id, &value, 1); }
  FlatTable& scalar32(int id, std::uint32_t value) { return raw(id, &value, 4); }
  FlatTable& int32(int id, std::int32_t value) { return raw(id, &value, 4); }
  FlatTable& float32(int id, float value) { return raw(id, &value, 4); }
  FlatTable& table(int id, FlatTable child);
  FlatTable& tables(int id, std::vector<FlatTable> children);
  FlatTable& ints(int id, const std::vector<std::int32_t>& values);
  // `alignment` applies to the first element (weights are placed on 16-byte boundaries).
  FlatTable& bytes(int id, std::vector<std::uint8_t> values, std::size_t alignment);
  FlatTable& string(int id, const std::string& text);

  // The whole buffer with this table as its root and the 4-character file identifier.
  std::vector<std::uint8_t> finish(const char identifier[4]) const;

 private:
  enum class Kind { kScalar, kTable, kTables, kVector, kString };
  struct Field {
    int id;
    Kind kind;
    std::vector<std::uint8_t> bytes;  // scalar value, vector elements or string characters
    std::size_t alignment = 1;        // alignment of the first vector element
    std::vector<FlatTable> children;  // one for kTable, any number for kTables
    std::size_t elementSize = 1;      // bytes per vector element
  };
  FlatTable& raw(int id, const void* value, std::size_t size);

  friend class FlatWriter;
  std::vector<Field> fields_;
};

}  // namespace model_training
