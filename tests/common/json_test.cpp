#include "common/json.h"

#include <string>

#include <gtest/gtest.h>

namespace kalvex {
namespace {

// Small objects are built one way and large ones through an index; both must keep the order
// of first appearance and the last value of a repeated key.
TEST(ParseJsonTest, ObjectsKeepKeyOrderAndTheLastValueOfARepeatedKeyAtAnySize) {
  for (const int size : {3, 31, 32, 33, 20000}) {
    SCOPED_TRACE(size);
    std::string text = "{";
    for (int i = 0; i < size; ++i) text += "\"k" + std::to_string(size - i) + "\":" + std::to_string(i) + ",";
    text += "\"k1\":\"last\",\"nested\":{\"b\":1,\"a\":[2]}}";
    const Json value = parseJson(text);
    ASSERT_EQ(value.size(), static_cast<size_t>(size) + 1);
    auto it = value.begin();
    EXPECT_EQ(it.key(), "k" + std::to_string(size));
    EXPECT_EQ(std::next(value.begin(), size - 1).key(), "k1") << "a repeated key keeps its first place";
    EXPECT_EQ(value["k1"], "last");
    EXPECT_EQ(value["k2"], size - 2);
    EXPECT_EQ(dumpJson(value["nested"]), R"({"b":1,"a":[2]})");
  }
}

}  // namespace
}  // namespace kalvex
