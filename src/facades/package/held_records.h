// The records of a list that each asset's listing text holds whole (its tags, its websites, its
// share), named with their assets, so that the list can be written from the collection's kept
// texts, record by record, rather than packaged afresh and held whole.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/database.h"

namespace kalvex::storage {

// Where a kind of record sits in its asset's text: under `key`, in its list ({"iterable":[...]})
// when `listed`, else alone.
struct HeldIn {
  std::string_view key;
  bool listed = true;
};

struct HeldRecord {
  std::string id;
  std::string asset;
};

// A kind of record's list: its table, and the query that gives each record in the list's order
// as its identifier, its asset's, and whether that asset's text holds it.
struct HeldList {
  std::string_view table;
  std::string_view sql;
  HeldIn in;
};

class HeldRecords {
 public:
  HeldRecords(database::Database& db, const HeldList& list) : db_(db), list_(list) {}
  const HeldIn& in() const { return list_.in; }
  // On the loop: a view of the store to read the records from; nothing for a list short enough
  // for the loop to package, inside a transaction or when no view can be had.
  std::unique_ptr<database::SideReaders::View> view() const;
  // Any thread: the records in the list's order; nothing when one is not held in its asset's text
  // (a row that no asset names), so that the list is packaged record by record instead.
  std::optional<std::vector<HeldRecord>> read(database::SideReaders::View& view) const;

 private:
  database::Database& db_;
  const HeldList& list_;
};

// The assets of `records`, each once, in the order they first come.
std::vector<std::string> assetsOf(const std::vector<HeldRecord>& records);

}  // namespace kalvex::storage
