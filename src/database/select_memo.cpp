#include "database/select_memo.h"

#include <bit>
#include <variant>

namespace kalvex::database {

std::string SelectMemo::key(std::string_view table, const std::vector<Eq>& tests) {
  std::string out(table);
  // Each part with its length, so that no text of a value can stand for another column's.
  auto part = [&](std::string_view text) {
    out += ' ';
    out += std::to_string(text.size());
    out += ':';
    out += text;
  };
  for (const Eq& test : tests) {
    part(test.column);
    out += static_cast<char>('0' + test.value.index());
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::string>) {
            part(v);
          } else if constexpr (std::is_same_v<V, Blob>) {
            part(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
          } else if constexpr (std::is_same_v<V, double>) {
            // Its bits: a decimal text rounds, and two values would share a key.
            part(std::to_string(std::bit_cast<uint64_t>(v)));
          } else if constexpr (std::is_same_v<V, int64_t>) {
            part(std::to_string(v));
          }
        },
        test.value);
  }
  return out;
}

}  // namespace kalvex::database
