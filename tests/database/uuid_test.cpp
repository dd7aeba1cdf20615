/*
 * Draws 1000 ids from randomUuidV4(), requiring each to match the lowercase version-4 layout and
 * none to repeat. ASSERT stops at the first failure.
 */
#include "database/uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace kalvex::database {
namespace {

TEST(RandomUuid, WellFormedVersion4AndDistinctAcrossManyBlocksOfRandomBytes) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = randomUuidV4();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    ASSERT_TRUE(seen.insert(id).second) << "repeated " << id;
  }
}

}  // namespace
}  // namespace kalvex::database
