#include "facades/package/lent_fragments.h"

#include "database/uuid.h"

namespace kalvex::storage {

namespace {
thread_local const LentFragments* lentOnThisThread = nullptr;
}  // namespace

void LentFragments::lend(const std::string& formatId, std::shared_ptr<const core::FragmentFormat> record) {
  // A control character and a random identifier: no text a caller sends is this marker.
  std::string marker = "\x01lent " + database::randomUuidV4();
  auto standIn = std::make_shared<const core::FragmentFormat>(
      core::FragmentFormat{.string = core::TransferableString{.raw = marker}, .bytes = std::nullopt, .metadata = std::nullopt});
  lent_.push_back(Lent{formatId, std::move(marker), std::move(record), std::move(standIn)});
}

// The lender is not owned and must outlive the scope; on exit the scope restores the enclosing
// one.
LentFragments::Scope::Scope(const LentFragments& lent) : outer_(lentOnThisThread) { lentOnThisThread = &lent; }

LentFragments::Scope::~Scope() { lentOnThisThread = outer_; }

std::shared_ptr<const core::FragmentFormat> LentFragments::find(const std::string& formatId) {
  if (!lentOnThisThread) return nullptr;
  for (const auto& lent : lentOnThisThread->lent_) {
    if (lent.formatId == formatId) return lent.standIn;
  }
  return nullptr;
}

bool LentFragments::Holes::take(std::string_view text, std::string& out) {
  // Records the hole at the skeleton's current length together with the lent text's index, so
  // offsets grow in writing order.
  for (size_t i = 0; i < lent_.lent_.size(); ++i) {
    if (text == lent_.lent_[i].marker) {
      holes_.emplace_back(out.size(), i);
      return true;
    }
  }
  return false;
}

LentFragments::Pieces LentFragments::Holes::pieces() {
  struct Held {
    std::string skeleton;
    std::vector<std::string> escaped;  // each lent text's JSON form, by index; empty when not used
  };
  auto held = std::make_shared<Held>();
  held->escaped.resize(lent_.lent_.size());
  for (const auto& [offset, index] : holes_) {
    std::string& escaped = held->escaped[index];
    // A non-empty entry was escaped for an earlier hole; five holes of one text escape it once.
    if (!escaped.empty()) continue;
    const std::string& text = *lent_.lent_[index].record->string->raw;
    escaped.reserve(record::jsonStringLength(text));
    record::appendJsonString(text, escaped);
  }
  // The skeleton moves into held before any view is taken, so the views point at the kept copy.
  held->skeleton = std::move(skeleton);
  Pieces out;
  const std::string_view whole = held->skeleton;
  size_t from = 0;
  // Pieces alternate skeleton slices and escaped texts: holes at offsets 10 and 40 give [0,10),
  // text, [10,40), text, [40,end), five pieces in all.
  for (const auto& [offset, index] : holes_) {
    out.pieces.push_back(whole.substr(from, offset - from));
    out.pieces.emplace_back(held->escaped[index]);
    from = offset;
  }
  out.pieces.push_back(whole.substr(from));
  // held keeps the skeleton and the escaped texts alive for as long as the pieces are used.
  out.held = std::move(held);
  return out;
}

}  // namespace kalvex::storage
