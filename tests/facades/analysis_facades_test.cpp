// Clearing one field of a stored row through its JSON map, as the analysis and share facades
// unlink a child: a nullable field is emptied; a NOT NULL one is refused by the store's
// verification, naming it, and the stored row stays as it was.
#include <gtest/gtest.h>

#include "database/verification.h"
#include "facade_store.h"
#include "facades/analysis_facades.h"

namespace kalvex::storage {
namespace {

using database::MoorImageAnalysis;

TEST(ClearColumn, EmptiesANullableFieldAndRefusesANotNullOne) {
  testing::FacadeStore s;
  const MoorImageAnalysis stored{"i1", "a1", "o1"};
  s.db->createImageAnalysis(stored);

  try {
    clearColumn(*s.db, stored, "analysis");
    FAIL() << "a NOT NULL field was cleared";
  } catch (const database::VerificationError& e) {
    EXPECT_STREQ(e.what(),
                 "Sorry, MoorImageAnalysis(id: i1, analysis: null, ocr: o1) cannot be used for that because: \n"
                 "• analysis: This column is not nullable and doesn't have a default value. Null fields thus can't "
                 "be inserted.\n");
  }
  EXPECT_EQ(s.db->getImageAnalysis("i1"), stored);

  clearColumn(*s.db, stored, "ocr");
  EXPECT_EQ(s.db->getImageAnalysis("i1"), (MoorImageAnalysis{"i1", "a1", std::nullopt}));
}

}  // namespace
}  // namespace kalvex::storage
