// Lent fragments: a new asset's text, held once from its creation to its answer.
//
// The answer to a creation repeats the new format's fragment in five places (the format, the
// asset's flattened formats, the original and the preview), and packaging copies it into each.
// While a Scope is open on this thread, Package::fragment answers a lent format with a stand-in
// record whose text is a marker, and json() gives the JSON text in pieces: the text between the
// markers, and each lent text escaped once and pointed at wherever its marker stood. Nothing
// outside the scope sees a stand-in.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/record/json_text.h"
#include "core/model/fragment_format.h"

namespace kalvex::storage {

class LentFragments {
 public:
  // Lends a text fragment's record as Package::textFragment makes it (its text and nothing else).
  void lend(const std::string& formatId, std::shared_ptr<const core::FragmentFormat> record);

  // Lends the fragments to Package::fragment on this thread while it lives.
  class Scope {
   public:
    explicit Scope(const LentFragments& lent);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    const LentFragments* outer_;
  };

  // The stand-in record of `formatId` when an open scope lends it, else nothing.
  static std::shared_ptr<const core::FragmentFormat> find(const std::string& formatId);

  // A JSON text in pieces that point into `held`.
  struct Pieces {
    std::vector<std::string_view> pieces;
    std::shared_ptr<const void> held;
  };
  // The JSON text of a record packaged inside a scope, the markers written as their texts.
  template <record::RecordType R>
  Pieces json(const R& r) const {
    Holes holes(*this);
    record::appendJson(r, holes.skeleton, &holes);
    return holes.pieces();
  }

 private:
  struct Lent {
    std::string formatId;
    std::string marker;
    std::shared_ptr<const core::FragmentFormat> record;
    std::shared_ptr<const core::FragmentFormat> standIn;
  };
  // The text without the lent texts, and where each goes.
  class Holes : public record::JsonStringFilter {
   public:
    explicit Holes(const LentFragments& lent) : lent_(lent) {}
    bool take(std::string_view text, std::string& out) override;
    Pieces pieces();
    std::string skeleton;

   private:
    const LentFragments& lent_;
    std::vector<std::pair<size_t, size_t>> holes_;  // offset, index of the lent text
  };

  std::vector<Lent> lent_;
};

}  // namespace kalvex::storage
