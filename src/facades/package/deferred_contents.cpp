/*
 * Keeps a per-thread stack of deferral scopes. Scope pushes a fresh DeferredContents with its own
 * marker prefix and pops it when destroyed. standIn appends a Content and returns a record whose
 * text is that prefix plus the content's index, and find turns such a text back into its Content.
 * write needs no scope and escapes each format's text once into a Written.
 */
#include "facades/package/deferred_contents.h"

#include <charconv>

#include "core/model/classification_generic_enum.h"
#include "database/uuid.h"
#include "facades/package/package.h"

namespace kalvex::storage {

namespace {
// The innermost open scope on this thread, or null; each thread sees only its own.
thread_local DeferredContents* openOnThisThread = nullptr;
}  // namespace

// Saves the enclosing scope so that destruction restores it; while the inner scope lives, find
// never matches the outer scope's markers.
DeferredContents::Scope::Scope() : outer_(openOnThisThread) {
  openOnThisThread = new DeferredContents();
  openOnThisThread->marker_ = "\x01" "deferred " + database::randomUuidV4() + " ";
}

DeferredContents::Scope::~Scope() {
  // The contents die with the scope, so a Content pointer from find must not be kept past it.
  delete openOnThisThread;
  openOnThisThread = outer_;
}

std::shared_ptr<const core::FragmentFormat> DeferredContents::standIn(const core::Classification& classification,
                                                                      const std::string& formatId,
                                                                      const std::string& path, int64_t bytes) {
  DeferredContents* open = openOnThisThread;
  // Only texts of 262144 bytes or more are deferred; a 262143-byte text is packaged as usual.
  if (!open || bytes < kFromBytes) return nullptr;
  // The classification's generic value must be set.
  const auto generic = *classification.generic;
  if (generic != core::ClassificationGenericEnum::CODE && generic != core::ClassificationGenericEnum::TEXT) return nullptr;
  // The marker ends in the content's index: the third content deferred in a scope gets the prefix
  // followed by 2.
  const std::string marker = open->marker_ + std::to_string(open->contents_.size());
  open->contents_.push_back(Content{formatId, path, bytes});
  return std::make_shared<const core::FragmentFormat>(core::FragmentFormat{
      .string = core::TransferableString{.raw = marker}, .bytes = std::nullopt, .metadata = std::nullopt});
}

const DeferredContents::Content* DeferredContents::find(std::string_view text) {
  const DeferredContents* open = openOnThisThread;
  // The text must be longer than the prefix, so a bare prefix with no index never matches.
  if (!open || text.size() <= open->marker_.size() || text.substr(0, open->marker_.size()) != open->marker_) {
    return nullptr;
  }
  const std::string_view number = text.substr(open->marker_.size());
  size_t index = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), index);
  // The rest must be decimal digits only and in range: the prefix plus "2x" gives null, and so
  // does the prefix plus 5 when there are five contents. A later standIn may grow contents_ and
  // move the returned Content.
  if (error != std::errc() || end != number.data() + number.size() || index >= open->contents_.size()) return nullptr;
  return &open->contents_[index];
}

void DeferredContents::write(const Content& content, Written& into) {
  // A format met in several holes is read and escaped once; a repeat adds nothing.
  if (into.texts.contains(content.formatId)) return;
  std::string text;
  bool ascii = true;
  Package::appendTextJson(content.formatId, content.path, text, ascii);
  // If the read throws, into is left unchanged for this format.
  into.ascii = into.ascii && ascii;
  into.texts.emplace(content.formatId, std::move(text));
}

}  // namespace kalvex::storage
