// What an asset search matches an asset on: the text of its content (its original format's
// fragment, else its preview base's), its name, its description, its tags' texts and its
// websites' URLs. Made once with each packaging of the asset and kept beside its text
// (encoded_asset_cache.h), so a search matches on fields that follow every change of the asset
// without packaging the collection again.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/asset.h"
#include "facades/package/deferred_contents.h"

namespace kalvex::storage {

class SearchFields {
 public:
  SearchFields() = default;
  // Taken from a packaged asset; a deferred content is recognised while its packaging's scope
  // is open on this thread.
  static SearchFields of(const core::Asset& asset);

  // The one text the fuzzy search runs over: "content,name, description, tags, websites".
  const std::string& text() const { return text_; }
  std::string_view content() const { return field(0); }
  std::string_view name() const { return field(1); }
  std::string_view description() const { return field(2); }
  std::string_view tags() const { return field(3); }
  std::string_view websites() const { return field(4); }

  // A content left out of the packaging (deferred_contents.h): the content is empty until it is
  // put in from there, where the search runs.
  const std::optional<DeferredContents::Content>& deferred() const { return deferred_; }
  void putContent(std::string_view content);

  // The fields as kept: the text, compressed when asked and it is at least kCompressedFrom
  // bytes, and each field's length.
  static constexpr size_t kCompressedFrom = 512;
  struct Packed {
    std::string bytes;
    std::array<size_t, 5> sizes{};
    bool compressed = false;
    std::optional<DeferredContents::Content> deferred;
    size_t weight() const { return bytes.capacity() + (deferred ? deferred->path.size() + 64 : 0); }
  };
  Packed pack(bool compress) const;
  static SearchFields unpack(const Packed& packed);

 private:
  // The separators between the fields in the text.
  static constexpr std::array<std::string_view, 4> kSeparators{",", ", ", ", ", ", "};

  SearchFields(std::array<std::string_view, 5> fields,
               std::optional<DeferredContents::Content> deferred);
  std::string_view field(size_t i) const;

  std::string text_;
  std::array<size_t, 5> sizes_{};
  std::optional<DeferredContents::Content> deferred_;
};

}  // namespace kalvex::storage
