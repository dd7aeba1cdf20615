// Bounds-checked reading of a flat buffer: tables, their scalar and offset fields, vectors and
// strings. Every offset is checked against the buffer before it is followed, so a damaged file
// raises FlatBufferError instead of reading outside the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>

namespace tflite_runtime {

class FlatBufferError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Bytes = std::span<const std::uint8_t>;

// Fails unless [at, at + length) lies inside the bytes.
void checkRange(Bytes bytes, std::size_t at, std::size_t length);

template <typename T>
T loadAt(Bytes bytes, std::size_t at) {
  checkRange(bytes, at, sizeof(T));
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof(T));
  return value;
}

class FlatBufferTable;

// A vector: its length and the position of its first element.
class FlatBufferVector {
 public:
  FlatBufferVector() = default;
  // `position` is where the vector's length is stored.
  FlatBufferVector(Bytes bytes, std::size_t position, std::size_t elementSize);

  std::size_t size() const { return size_; }
  template <typename T>
  T scalar(std::size_t i) const {
    return loadAt<T>(bytes_, data_ + i * sizeof(T));
  }
  FlatBufferTable table(std::size_t i) const;
  Bytes raw() const { return bytes_.subspan(data_, size_ * elementSize_); }

 private:
  Bytes bytes_;
  std::size_t data_ = 0;
  std::size_t size_ = 0;
  std::size_t elementSize_ = 1;
};

// One table: a position in the buffer and its vtable.
class FlatBufferTable {
 public:
  FlatBufferTable(Bytes bytes, std::size_t position);

  bool has(int field) const { return fieldOffset(field) != 0; }

  template <typename T>
  T scalar(int field, T fallback) const {
    std::size_t offset = fieldOffset(field);
    return offset == 0 ? fallback : loadAt<T>(bytes_, position_ + offset);
  }
  // False when the field is not set.
  bool table(int field, FlatBufferTable& out) const;
  // An unset vector reads as empty.
  FlatBufferVector vector(int field, std::size_t elementSize) const;
  std::string string(int field) const;

 private:
  std::size_t fieldOffset(int field) const;
  std::size_t target(int field) const;  // where the offset stored in the field points

  Bytes bytes_;
  std::size_t position_;
  std::size_t vtable_ = 0;
  std::size_t vtableSize_ = 0;
};

// The position an unsigned offset stored at `at` points to, checked to lie inside the bytes.
std::size_t followOffset(Bytes bytes, std::size_t at);

// The root table of a buffer, after checking its 4-byte file identifier.
FlatBufferTable rootTable(Bytes bytes, const char identifier[4]);

}  // namespace tflite_runtime
