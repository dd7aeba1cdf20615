/*
 * Builds, packs and unpacks the search text of an asset. The five fields are joined into one
 * string with fixed separators, and their lengths are kept apart so field() can cut any one back
 * out. of() gathers the fields and sets aside a content that DeferredContents recognises;
 * putContent later rebuilds the object with that content filled in. pack() and unpack() convert to
 * and from the kept form, compressing only long texts.
 */
#include "facades/search_fields.h"

#include "facades/encoded_asset_cache.h"

namespace kalvex::storage {

namespace {

// Only the first format with the id counts: if it has no fragment text, later formats are not
// looked at.
const std::string* fragmentText(const core::Asset& asset, const std::string& formatId) {
  for (const auto& f : asset.formats->iterable) {
    if (*f.id != formatId) continue;
    if (f.fragment && f.fragment->string && f.fragment->string->raw)
      return &*f.fragment->string->raw;
    return nullptr;
  }
  return nullptr;
}

}  // namespace

SearchFields::SearchFields(std::array<std::string_view, 5> fields,
                           std::optional<DeferredContents::Content> deferred)
    : deferred_(std::move(deferred)) {
  size_t size = 0;
  // Two bytes per field covers the longest separator.
  for (const auto field : fields) size += field.size() + 2;
  text_.reserve(size);
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text_.append(kSeparators[i - 1]);
    text_.append(fields[i]);
    sizes_[i] = fields[i].size();
  }
}

SearchFields SearchFields::of(const core::Asset& a) {
  const std::string* content = fragmentText(a, *a.original->id);
  if (!content) content = fragmentText(a, *a.preview->base->id);
  std::optional<DeferredContents::Content> deferred;
  if (content) {
    // A recognised content stays out of the text: the field is empty and only the reference is
    // kept.
    if (const DeferredContents::Content* left = DeferredContents::find(*content)) {
      deferred = *left;
      content = nullptr;
    }
  }
  std::string tags, websites;
  if (a.tags) {
    for (const auto& t : *a.tags->iterable) tags += (tags.empty() ? "" : " ") + *t.text;
  }
  if (a.websites) {
    for (const auto& w : *a.websites->iterable) websites += (websites.empty() ? "" : " ") + *w.url;
  }
  const std::string name = a.name.value_or(""), description = a.description.value_or("");
  return SearchFields({content ? std::string_view(*content) : std::string_view(), name, description,
                       tags, websites},
                      std::move(deferred));
}

std::string_view SearchFields::field(size_t i) const {
  size_t at = 0;
  // e.g. with content "ab" and name "x", field(1) starts at 2 + 1 = 3, just past the ","
  // separator.
  for (size_t k = 0; k < i; ++k) at += sizes_[k] + kSeparators[k].size();
  return std::string_view(text_).substr(at, sizes_[i]);
}

// The new object is built from views into the current text before the assignment replaces that
// text.
void SearchFields::putContent(std::string_view content) {
  *this = SearchFields({content, name(), description(), tags(), websites()}, deferred_);
}

SearchFields::Packed SearchFields::pack(bool compress) const {
  Packed out;
  out.sizes = sizes_;
  // A short text gains little by compression, and costs a decompression at every search.
  out.compressed = compress && text_.size() >= kCompressedFrom;
  out.bytes = out.compressed ? EncodedAssetCache::compressed(text_) : text_;
  out.deferred = deferred_;
  return out;
}

SearchFields SearchFields::unpack(const Packed& packed) {
  SearchFields f;
  f.sizes_ = packed.sizes;
  f.deferred_ = packed.deferred;
  if (packed.compressed) {
    size_t size = 0;
    // The decompressed length equals the text length: the field sizes plus the separators between
    // them.
    for (size_t i = 0; i < packed.sizes.size(); ++i)
      size += packed.sizes[i] + (i > 0 ? kSeparators[i - 1].size() : 0);
    EncodedAssetCache::decompress(packed.bytes, size, f.text_);
  } else {
    f.text_ = packed.bytes;
  }
  return f;
}

}  // namespace kalvex::storage
