// A required field: always set in a built record, unset only in a record read from null.
// Reading an unset field raises FieldNotSetError.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>
#include <string>
#include <utility>

#include "common/errors.h"

namespace kalvex::record {

template <class T>
class Required {
 public:
  using value_type = T;

  Required() = default;
  Required(T value) : v_(std::move(value)) {}  // NOLINT: implicit by design
  template <class U>
    requires std::is_constructible_v<T, U&&> && (!std::is_same_v<std::decay_t<U>, Required>) &&
             (!std::is_same_v<std::decay_t<U>, T>)
  Required(U&& value) : v_(T(std::forward<U>(value))) {}  // NOLINT

  template <class U>
    requires std::is_constructible_v<T, U&&> && (!std::is_same_v<std::decay_t<U>, Required>)
  Required& operator=(U&& value) {
    v_ = T(std::forward<U>(value));
    return *this;
  }

  bool isSet() const { return v_.has_value(); }

  const T& get() const {
    if (!v_) throw FieldNotSetError("Required field is not set");
    return *v_;
  }
  T& get() {
    if (!v_) throw FieldNotSetError("Required field is not set");
    return *v_;
  }
  const T& operator*() const { return get(); }
  T& operator*() { return get(); }
  const T* operator->() const { return &get(); }
  T* operator->() { return &get(); }
  operator const T&() const { return get(); }  // NOLINT: implicit by design

  // For generic code that has the field's name at hand.
  const T& get(std::string_view fieldName) const {
    if (!v_) throw FieldNotSetError("Required field '" + std::string(fieldName) + "' is not set");
    return *v_;
  }
  void reset() { v_.reset(); }

 private:
  std::optional<T> v_;
};

// A list of key-value pairs in insertion order, with lookup by key.
template <class V>
class OrderedMap {
 public:
  using Entry = std::pair<std::string, V>;
  OrderedMap() = default;
  OrderedMap(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) set(e.first, e.second);
  }

  void set(std::string key, V value) {
    for (auto& e : entries_) {
      if (e.first == key) {
        e.second = std::move(value);
        return;
      }
    }
    entries_.emplace_back(std::move(key), std::move(value));
  }
  const V* find(std::string_view key) const {
    for (const auto& e : entries_) {
      if (e.first == key) return &e.second;
    }
    return nullptr;
  }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace kalvex::record
