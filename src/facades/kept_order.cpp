#include "facades/kept_order.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "database/statement.h"

namespace kalvex::storage {

namespace {
// Every row, or those above a rowid: all of them are read from the identifiers' index, which
// holds each row's rowid too (the table itself, many times larger, is not read for them); a few
// from the table by their rowids.
std::vector<std::pair<int64_t, std::string>> rowsAbove(database::Connection& connection,
                                                       std::optional<int64_t> after) {
  std::vector<std::pair<int64_t, std::string>> rows;
  database::Statement order =
      connection.prepare(after ? "SELECT rowid, id FROM moor_assets WHERE rowid > ?;" : "SELECT rowid, id FROM moor_assets;");
  if (after) order.bind(1, database::SqlValue(*after));
  while (order.step()) rows.emplace_back(std::get<int64_t>(order.column(0)), database::sqlText(order.column(1)));
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return rows;
}
}  // namespace

std::vector<std::string> KeptOrder::read(database::Connection& connection) {
  auto rows = rowsAbove(connection, std::nullopt);
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) ids.push_back(std::move(row->second));
  return ids;
}

std::vector<KeptOrder::Entry> KeptOrder::readAbove(database::Connection& connection, std::optional<int64_t> after) {
  std::vector<Entry> out;
  for (auto& [rowid, id] : rowsAbove(connection, after)) out.push_back(Entry{rowid, std::move(id), nullptr});
  return out;
}

void KeptOrder::add(Entry entry) {
  placeOf_.emplace(entry.id, static_cast<uint32_t>(entries_.size()));
  entries_.push_back(std::move(entry));
}

bool KeptOrder::extend(database::Connection& connection) {
  if (entries_.empty()) return false;
  const Entry& newest = entries_.back();
  database::Statement same = connection.prepare("SELECT id FROM moor_assets WHERE rowid = ?;");
  same.bind(1, database::SqlValue(newest.rowid));
  if (!same.step() || database::sqlText(same.column(0)) != newest.id) return false;
  database::Statement count = connection.prepare("SELECT COUNT(*) FROM moor_assets;");
  if (!count.step()) return false;
  std::vector<Entry> added = readAbove(connection, newest.rowid);
  if (entries_.size() + added.size() != static_cast<size_t>(std::get<int64_t>(count.column(0)))) return false;
  if (added.empty()) return true;
  if (newestFirst_.use_count() > 1) newestFirst_ = std::make_shared<std::vector<std::string>>(*newestFirst_);
  std::vector<std::string> newer;
  for (auto entry = added.rbegin(); entry != added.rend(); ++entry) newer.push_back(entry->id);
  newestFirst_->insert(newestFirst_->begin(), std::make_move_iterator(newer.begin()), std::make_move_iterator(newer.end()));
  for (auto& entry : added) add(std::move(entry));
  return true;
}

void KeptOrder::readWhole(database::Connection& connection) {
  ++wholeReads_;
  entries_.clear();
  placeOf_.clear();
  std::vector<Entry> rows = readAbove(connection, std::nullopt);
  // Room for half as many again, so that the creations that follow a whole read (off the loop,
  // at a start) do not move every entry on the loop.
  const size_t room = rows.size() + rows.size() / 2;
  entries_.reserve(room);
  placeOf_.reserve(room);
  for (auto& entry : rows) add(std::move(entry));
  newestFirst_ = std::make_shared<std::vector<std::string>>();
  newestFirst_->reserve(room);
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) newestFirst_->push_back(entry->id);
}

void KeptOrder::refresh(database::Connection& connection, EncodedAssetCache& cache) {
  const size_t before = entries_.size();
  const bool extended = extend(connection);
  if (!extended) readWhole(connection);
  // Every text of a whole read is looked up; else those of the rows added and of the ids touched.
  const size_t from = extended ? before : 0;
  followTexts(cache, from);
  for (size_t i = from; i < entries_.size(); ++i) entries_[i].text = cache.find(entries_[i].id);
}

void KeptOrder::followTexts(EncodedAssetCache& cache, size_t end) {
  EncodedAssetCache::Touched touched = cache.takeTouched();
  if (touched.all) {
    for (size_t i = 0; i < end; ++i) entries_[i].text = cache.find(entries_[i].id);
    return;
  }
  for (const auto& id : touched.ids) {
    auto place = placeOf_.find(id);
    if (place != placeOf_.end() && place->second < end) entries_[place->second].text = cache.find(id);
  }
}

void KeptOrder::adopt(KeptOrder other) {
  other.wholeReads_ += wholeReads_;
  *this = std::move(other);
}

void KeptOrder::take(Ids& ids, std::vector<EncodedAssetCache::KeptText>& texts) const {
  ids = newestFirst_;
  texts.clear();
  texts.reserve(entries_.size());
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) texts.push_back(entry->text);
}

}  // namespace kalvex::storage
