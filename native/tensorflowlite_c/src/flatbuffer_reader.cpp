/*
 * Reads a flat buffer in place by following offsets. rootTable checks the identifier and follows
 * the root offset, tables resolve fields through their vtable, and vectors and strings sit behind
 * offset fields. Every read goes through loadAt and checkRange, so a bad offset throws
 * FlatBufferError.
 */
#include "flatbuffer_reader.h"

namespace tflite_runtime {

void checkRange(Bytes bytes, std::size_t at, std::size_t length) {
  // Written as two comparisons so at + length is never computed. With 10 bytes, at 8 and length 4
  // fails because 4 > 10 - 8.
  if (at > bytes.size() || length > bytes.size() - at) {
    throw FlatBufferError("offset " + std::to_string(at) + " (+" + std::to_string(length) +
                          ") outside the file of " + std::to_string(bytes.size()) + " bytes");
  }
}

std::size_t followOffset(Bytes bytes, std::size_t at) {
  // The stored offset is unsigned and counts from its own position, so a target always lies after
  // it; only the target's first byte is checked here.
  std::size_t target = at + loadAt<std::uint32_t>(bytes, at);
  checkRange(bytes, target, 1);
  return target;
}

FlatBufferVector::FlatBufferVector(Bytes bytes, std::size_t position, std::size_t elementSize)
    : bytes_(bytes), data_(position + 4), elementSize_(elementSize) {
  // The 4-byte length comes before the elements. A length of 3 with 4-byte elements checks 12
  // bytes starting at position + 4.
  size_ = loadAt<std::uint32_t>(bytes, position);
  // Lengths are 32-bit, so the product cannot overflow a 64-bit size.
  checkRange(bytes, data_, size_ * elementSize_);
}

FlatBufferTable FlatBufferVector::table(std::size_t i) const {
  if (i >= size_) throw FlatBufferError("vector index out of range");
  return FlatBufferTable(bytes_, followOffset(bytes_, data_ + i * 4));
}

FlatBufferTable::FlatBufferTable(Bytes bytes, std::size_t position)
    : bytes_(bytes), position_(position) {
  auto relative = loadAt<std::int32_t>(bytes, position);
  // The signed offset is subtracted from the table's position to reach the vtable, which may lie
  // before or after the table.
  auto vtable = static_cast<std::int64_t>(position) - relative;
  if (vtable < 0) throw FlatBufferError("vtable before the start of the file");
  vtable_ = static_cast<std::size_t>(vtable);
  vtableSize_ = loadAt<std::uint16_t>(bytes, vtable_);
  if (vtableSize_ < 4 || vtableSize_ % 2 != 0) throw FlatBufferError("malformed vtable");
  checkRange(bytes, vtable_, vtableSize_);
  std::size_t tableSize = loadAt<std::uint16_t>(bytes, vtable_ + 2);
  checkRange(bytes, position_, tableSize < 4 ? 4 : tableSize);
}

std::size_t FlatBufferTable::fieldOffset(int field) const {
  std::size_t entry = 4 + 2 * static_cast<std::size_t>(field);
  // Field n's entry sits at 4 + 2n, so field 2 is at byte 8. A field past the end of a shorter
  // vtable counts as unset and answers 0, as does a stored 0.
  if (field < 0 || entry + 2 > vtableSize_) return 0;
  return loadAt<std::uint16_t>(bytes_, vtable_ + entry);
}

std::size_t FlatBufferTable::target(int field) const {
  return followOffset(bytes_, position_ + fieldOffset(field));
}

bool FlatBufferTable::table(int field, FlatBufferTable& out) const {
  if (!has(field)) return false;
  out = FlatBufferTable(bytes_, target(field));
  return true;
}

FlatBufferVector FlatBufferTable::vector(int field, std::size_t elementSize) const {
  if (!has(field)) return {};
  return FlatBufferVector(bytes_, target(field), elementSize);
}

std::string FlatBufferTable::string(int field) const {
  if (!has(field)) return {};
  FlatBufferVector chars(bytes_, target(field), 1);
  auto raw = chars.raw();
  return std::string(reinterpret_cast<const char*>(raw.data()), raw.size());
}

FlatBufferTable rootTable(Bytes bytes, const char identifier[4]) {
  // The first 4 bytes hold the root offset and the next 4 the identifier, so at least 8 bytes are
  // required.
  checkRange(bytes, 0, 8);
  if (std::memcmp(bytes.data() + 4, identifier, 4) != 0) {
    throw FlatBufferError(std::string("file identifier is not \"") + std::string(identifier, 4) + "\"");
  }
  return FlatBufferTable(bytes, followOffset(bytes, 0));
}

}  // namespace tflite_runtime
