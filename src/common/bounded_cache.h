// A map that keeps at most a byte budget of values: each value is put with its weight, and the
// least recently used values leave when the budget is passed. A value heavier than the whole
// budget is not kept. Single-threaded, like everything on the service loop.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace kalvex {

template <class V>
class BoundedCache {
 public:
  explicit BoundedCache(size_t budgetBytes = 0) : budget_(budgetBytes) {}

  // The value under `key` (now the most recently used), or nothing.
  const V* find(const std::string& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, found->second);
    return &found->second->value;
  }

  void put(const std::string& key, V value, size_t weight) {
    erase(key);
    if (weight > budget_) return;
    order_.push_front(Entry{key, std::move(value), weight});
    index_[key] = order_.begin();
    used_ += weight;
    trim();
  }

  void erase(const std::string& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return;
    used_ -= found->second->weight;
    order_.erase(found->second);
    index_.erase(found);
  }

  size_t count(const std::string& key) const { return index_.count(key); }
  bool empty() const { return index_.empty(); }
  size_t usedBytes() const { return used_; }
  // Whether a value of this weight would be kept.
  bool fits(size_t weight) const { return weight <= budget_; }

  void setBudget(size_t budgetBytes) {
    budget_ = budgetBytes;
    trim();
  }

 private:
  struct Entry {
    std::string key;
    V value;
    size_t weight;
  };

  void trim() {
    while (used_ > budget_ && !order_.empty()) {
      used_ -= order_.back().weight;
      index_.erase(order_.back().key);
      order_.pop_back();
    }
  }

  size_t budget_;
  size_t used_ = 0;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
};

}  // namespace kalvex
