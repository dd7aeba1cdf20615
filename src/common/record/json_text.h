// Record JSON written straight into text: the same text as dumpJson(toJson(r)), without building
// the JSON tree first. Packaging the whole asset collection writes megabytes of it, and the tree
// costs several times the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/record/record.h"

namespace kalvex::record {

// Appends the quoted, escaped form of `text` as dumpJson writes a string. Text that is not
// UTF-8 fails as dumpJson fails.
void appendJsonString(std::string_view text, std::string& out);
// How many bytes appendJsonString appends for `text`.
size_t jsonStringLength(std::string_view text);
// A number as dumpJson writes it; NaN and infinity raise FormatError as dumpJson does.
void appendJsonNumber(double value, std::string& out);
void appendJsonNumber(int64_t value, std::string& out);

// Sees every string value before it is written: `take` may write it in its own way (and return
// true), or return false to have it written as usual.
class JsonStringFilter {
 public:
  virtual ~JsonStringFilter() = default;
  virtual bool take(std::string_view text, std::string& out) = 0;
};

class JsonTextWriter {
 public:
  explicit JsonTextWriter(std::string& out, JsonStringFilter* filter = nullptr) : out_(out), filter_(filter) {}

  template <RecordType R>
  void record(const R& r) {
    out_.push_back('{');
    bool first = true;
    forEachField<R>([&](const auto& f) { field(r.*(f.member), f, first); });
    out_.push_back('}');
  }

 private:
  // Presence: what toJson writes of a field.
  template <class T, class F>
  void field(const Required<T>& v, const F& f, bool& first) {
    const T& value = v.get(f.name);
    key(f.key, first);
    write(value);
  }
  template <class T, class F>
  void field(const std::optional<T>& v, const F& f, bool& first) {
    if (!v) return;
    key(f.key, first);
    write(*v);
  }
  template <class T, class F>
  void field(const std::vector<T>& v, const F& f, bool& first) {
    if (v.empty()) return;
    key(f.key, first);
    write(v);
  }

  void key(std::string_view name, bool& first) {
    if (!first) out_.push_back(',');
    first = false;
    appendJsonString(name, out_);
    out_.push_back(':');
  }

  // Values: what ValueCodec<T>::write gives, as text.
  void write(std::string_view v) {
    if (!filter_ || !filter_->take(v, out_)) appendJsonString(v, out_);
  }
  void write(const std::string& v) { write(std::string_view(v)); }
  void write(int64_t v) { appendJsonNumber(v, out_); }
  void write(bool v) { out_.append(v ? "true" : "false"); }
  void write(const Number& v) {
    if (v.isInteger()) {
      appendJsonNumber(v.asInteger(), out_);
    } else {
      appendJsonNumber(v.asDouble(), out_);
    }
  }
  void write(const DateTime& v) { write(v.toIso()); }
  template <Enumeration E>
  void write(E v) {
    write(wireOf(v));
  }
  template <RecordType R>
  void write(const R& v) {
    record(v);
  }
  template <class T>
  void write(const Box<T>& v) {
    write(*v);
  }
  template <class T>
  void write(const std::vector<T>& v) {
    out_.push_back('[');
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) out_.push_back(',');
      write(v[i]);
    }
    out_.push_back(']');
  }
  template <class V>
  void write(const OrderedMap<V>& m) {
    out_.push_back('{');
    bool first = true;
    for (const auto& [k, v] : m) {
      key(k, first);
      write(v);
    }
    out_.push_back('}');
  }

  std::string& out_;
  JsonStringFilter* filter_;
};

// The text of dumpJson(toJson(r)), appended to `out`.
template <RecordType R>
void appendJson(const R& r, std::string& out, JsonStringFilter* filter = nullptr) {
  JsonTextWriter(out, filter).record(r);
}

}  // namespace kalvex::record
