/*
 * Builds a binary buffer in the FlatBuffers layout: FlatTable gathers fields by id, and finish
 * hands them to FlatWriter, which writes a root offset and a 4-byte identifier, then each table as
 * a vtable followed by its inline fields. Child tables, vectors and strings are written after
 * their parent's inline region, depth-first, and 32-bit forward offsets to them are patched into
 * the parent's reserved slots.
 */
#include "flatbuffer_builder.h"

#include <algorithm>
#include <stdexcept>

namespace model_training {

FlatTable& FlatTable::raw(int id, const void* value, std::size_t size) {
  // Scalar bytes are copied in host order, and their count becomes the inline size.
  Field field{id, Kind::kScalar, std::vector<std::uint8_t>(size), 1, {}, 1};
  std::memcpy(field.bytes.data(), value, size);
  fields_.push_back(std::move(field));
  return *this;
}

FlatTable& FlatTable::table(int id, FlatTable child) {
  // A single child is kept as a one-element children vector; writeChild reads front().
  fields_.push_back(Field{id, Kind::kTable, {}, 1, {std::move(child)}, 1});
  return *this;
}

FlatTable& FlatTable::tables(int id, std::vector<FlatTable> children) {
  fields_.push_back(Field{id, Kind::kTables, {}, 4, std::move(children), 4});
  return *this;
}

FlatTable& FlatTable::ints(int id, const std::vector<std::int32_t>& values) {
  std::vector<std::uint8_t> bytes(values.size() * 4);
  // Skipping the copy for an empty list leaves a zero-length vector whose written count is 0.
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  fields_.push_back(Field{id, Kind::kVector, std::move(bytes), 4, {}, 4});
  return *this;
}

FlatTable& FlatTable::bytes(int id, std::vector<std::uint8_t> values, std::size_t alignment) {
  fields_.push_back(Field{id, Kind::kVector, std::move(values), alignment, {}, 1});
  return *this;
}

FlatTable& FlatTable::string(int id, const std::string& text) {
  // The text is kept without a terminator; writeChild appends the 0.
  fields_.push_back(Field{id, Kind::kString, std::vector<std::uint8_t>(text.begin(), text.end()), 1, {}, 1});
  return *this;
}

class FlatWriter {
 public:
  std::vector<std::uint8_t> out;

  void pad(std::size_t alignment) {
    while (out.size() % alignment != 0) out.push_back(0);
  }
  void put(const void* data, std::size_t size) {
    auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + size);
  }
  void put32(std::uint32_t value) { put(&value, 4); }
  // Stores target - at, so a reader at `at` adds the value to reach target; children are always
  // written after their slot, which keeps the value positive.
  void patch(std::size_t at, std::size_t target) {
    auto relative = static_cast<std::uint32_t>(target - at);
    std::memcpy(out.data() + at, &relative, 4);
  }

  // Writes the vtable, then the table; returns the table's position. Children follow.
  std::size_t writeTable(const FlatTable& table) {
    // Sorting a copy leaves the table's own order untouched, and the stable sort keeps insertion
    // order among fields of equal size.
    auto fields = table.fields_;
    // Largest first keeps every inline value aligned without gaps between them.
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return inlineSize(a) > inlineSize(b); });
    int maxId = -1;
    for (const auto& f : fields) maxId = std::max(maxId, f.id);
    // Ids with no field keep slot 0, which marks them absent; a table with no fields gets no
    // slots.
    std::vector<std::uint16_t> slots(static_cast<std::size_t>(maxId + 1), 0);
    std::vector<std::size_t> offsets;
    // Inline data starts after the 4-byte offset back to the vtable.
    std::size_t inlineEnd = 4;
    for (const auto& f : fields) {
      std::size_t size = inlineSize(f);
      // Rounds up to a multiple of the field's size: sizes 8, 4, 1 land at 8, 16 and 20, ending at
      // 21.
      inlineEnd = (inlineEnd + size - 1) / size * size;
      offsets.push_back(inlineEnd);
      slots[static_cast<std::size_t>(f.id)] = static_cast<std::uint16_t>(inlineEnd);
      inlineEnd += size;
    }
    // The vtable sits just before the table, which starts on a 4-byte boundary.
    std::size_t vtableSize = 4 + 2 * slots.size();
    pad(2);
    // Example: out at 10 with two slots (vtableSize 8) gives 18, so two zeros move the vtable to
    // 12 and the table to 20.
    if ((out.size() + vtableSize) % 4 != 0) out.insert(out.end(), 2, 0);
    std::size_t vtable = out.size();
    auto put16 = [&](std::size_t v) { auto x = static_cast<std::uint16_t>(v); put(&x, 2); };
    put16(vtableSize);
    put16(inlineEnd);
    for (auto slot : slots) put16(slot);
    std::size_t start = out.size();
    // A positive value: the distance back from the table to its vtable.
    auto back = static_cast<std::int32_t>(start - vtable);
    put(&back, 4);
    // The zeroed inline region is reserved in full before any child is written, so child positions
    // fall after it.
    out.resize(start + inlineEnd, 0);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].kind == FlatTable::Kind::kScalar) {
        std::memcpy(out.data() + start + offsets[i], fields[i].bytes.data(), fields[i].bytes.size());
      }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].kind != FlatTable::Kind::kScalar) patch(start + offsets[i], writeChild(fields[i]));
    }
    return start;
  }

 private:
  static std::size_t inlineSize(const FlatTable::Field& f) {
    // Non-scalars take a 4-byte offset slot.
    return f.kind == FlatTable::Kind::kScalar ? f.bytes.size() : 4;
  }

  std::size_t writeChild(const FlatTable::Field& f) {
    switch (f.kind) {
      case FlatTable::Kind::kTable:
        return writeTable(f.children.front());
      case FlatTable::Kind::kTables: {
        pad(4);
        std::size_t at = out.size();
        put32(static_cast<std::uint32_t>(f.children.size()));
        // Slots are zeroed now and each is patched once its table is written, relative to that
        // slot.
        out.resize(out.size() + 4 * f.children.size(), 0);
        for (std::size_t i = 0; i < f.children.size(); ++i) patch(at + 4 + 4 * i, writeTable(f.children[i]));
        return at;
      }
      case FlatTable::Kind::kVector:
      case FlatTable::Kind::kString: {
        // Pads so the data after the 4-byte count meets alignment: with 16 and out at 30, the
        // count goes at 44 and the data at 48.
        std::size_t alignment = std::max<std::size_t>(f.alignment, 4);
        while ((out.size() + 4) % alignment != 0) out.push_back(0);
        std::size_t at = out.size();
        // Element count, not bytes: 12 bytes of ints give 3.
        put32(static_cast<std::uint32_t>(f.bytes.size() / f.elementSize));
        put(f.bytes.data(), f.bytes.size());
        if (f.kind == FlatTable::Kind::kString) out.push_back(0);
        return at;
      }
      case FlatTable::Kind::kScalar:
        break;
    }
    // writeTable never passes a scalar here, so this point means a logic error.
    throw std::logic_error("scalar written as a child");
  }
};

std::vector<std::uint8_t> FlatTable::finish(const char identifier[4]) const {
  FlatWriter writer;
  // A placeholder root offset, patched once the root table's position is known.
  writer.put32(0);
  writer.put(identifier, 4);
  // Relative to position 0, the patched value equals the root table's position.
  writer.patch(0, writer.writeTable(*this));
  // Pads the buffer to a multiple of 4 bytes.
  writer.pad(4);
  return std::move(writer.out);
}

}  // namespace model_training
