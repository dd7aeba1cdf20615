// Whole tables read once for a pass that reads many rows of few tables (packaging the whole
// asset collection): while a pass is open, a select of a table by no column or by one text
// column is answered from one read of that table, in the order SQLite gives (rowid order,
// which is also the order of a lookup through an index on the column). Any row change ends
// the pass's tables, so nothing stale is ever answered.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "database/row.h"

namespace kalvex::database {

class TableReadCache {
 public:
  struct Table {
    virtual ~Table() = default;
  };

  template <RowType R>
  struct Rows : Table {
    std::vector<R> rows;
    // Column position -> (text, row position) of each row holding a text there, sorted; built
    // on the first lookup by the column, from the rows' own texts. One sorted list, not a map of
    // lists: building it for every row of a large table was a good part of packaging the whole
    // collection.
    std::unordered_map<size_t, std::vector<std::pair<std::string_view, size_t>>> byColumn;

    // Whether lookups by the column at `position` can be answered here: a plain text column,
    // whose stored text is the row's member itself.
    static bool indexable(size_t position) {
      bool plainText = false;
      size_t at = 0;
      forEachColumn<R>([&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if (at++ == position) plainText = std::is_same_v<typename C::CodecType, PlainCodec<std::string>>;
      });
      return plainText;
    }

    // The rows whose column `position` (indexable) holds the text `value`, in table order.
    // Threads lent the pass's reads (Database::LentReads) may call it together.
    std::vector<R> matching(size_t position, const std::string& value) {
      const auto& entries = indexOf(position);
      auto [from, to] = std::equal_range(entries.begin(), entries.end(), std::string_view(value), Before{});
      std::vector<R> out;
      out.reserve(static_cast<size_t>(to - from));
      for (auto at = from; at != to; ++at) out.push_back(rows[at->second]);
      return out;
    }

   private:
    // Built once; a built list is never changed, and the map's elements stay where they are.
    // Once built, a list is found without taking the lock: every lookup of every thread packaging
    // the collection took it.
    const std::vector<std::pair<std::string_view, size_t>>& indexOf(size_t position) {
      if (position < built_.size()) {
        if (const auto* entries = built_[position].load(std::memory_order_acquire)) return *entries;
      }
      std::lock_guard lock(indexing_);
      auto [index, made] = byColumn.try_emplace(position);
      auto& entries = index->second;
      if (made) {
        entries.reserve(rows.size());
        size_t at = 0;
        forEachColumn<R>([&](const auto& c) {
          using C = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<typename C::CodecType, PlainCodec<std::string>>) {
            if (at == position) {
              for (size_t i = 0; i < rows.size(); ++i) {
                if (const std::string* text = detail::present<C>(rows[i].*(c.member))) entries.emplace_back(*text, i);
              }
            }
          }
          ++at;
        });
        std::sort(entries.begin(), entries.end());
        if (position < built_.size()) built_[position].store(&entries, std::memory_order_release);
      }
      return entries;
    }

    std::mutex indexing_;
    std::array<std::atomic<const std::vector<std::pair<std::string_view, size_t>>*>, 32> built_{};
    struct Before {
      bool operator()(const std::pair<std::string_view, size_t>& a, std::string_view b) const { return a.first < b; }
      bool operator()(std::string_view a, const std::pair<std::string_view, size_t>& b) const { return a < b.first; }
    };
  };

  template <RowType R>
  Rows<R>* find() {
    auto found = tables_.find(R::kTableName);
    return found == tables_.end() ? nullptr : static_cast<Rows<R>*>(found->second.get());
  }
  template <RowType R>
  Rows<R>& add(std::unique_ptr<Rows<R>> rows) {
    auto& slot = tables_[R::kTableName];
    slot = std::move(rows);
    return static_cast<Rows<R>&>(*slot);
  }
  void clear() { tables_.clear(); }

 private:
  std::map<std::string_view, std::unique_ptr<Table>> tables_;
};

}  // namespace kalvex::database
