// Checks shared by the record namespaces' tests: every record of a type list reads its fixture
// file (<data>/<TypeName>.json) and writes it back byte for byte, and two reads of it are equal,
// hash alike and print alike; read by its type name through the namespace's codec, it writes
// back the same text too, and its text written straight (json_text.h) is the tree's.
#pragma once

#include <any>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/json.h"
#include "common/record/json_text.h"
#include "common/record/record.h"
#include "common/record/type_registry.h"

namespace kalvex::testing {

inline std::string readTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The JSON text as the fixtures hold it: two-space indentation and a final newline.
inline std::string fixtureText(const Json& j) { return j.dump(2) + "\n"; }

template <record::RecordType R>
void expectFixtureRoundTrip(const std::string& dir, const record::TypeNameCodec& codec) {
  SCOPED_TRACE(std::string(R::kTypeName));
  const std::string text = readTextFile(dir + "/" + std::string(R::kTypeName) + ".json");
  ASSERT_FALSE(text.empty()) << "no fixture";
  R first = record::fromJson<R>(parseJson(text));
  EXPECT_EQ(fixtureText(record::toJson(first)), text);
  std::string direct;
  record::appendJson(first, direct);
  EXPECT_EQ(direct, dumpJson(record::toJson(first)));
  R second = record::fromJson<R>(parseJson(text));
  EXPECT_TRUE(record::equals(first, second));
  EXPECT_EQ(record::hashOf(first), record::hashOf(second));
  const std::string printed = record::toString(first);
  EXPECT_EQ(printed.rfind(std::string(R::kTypeName) + "[", 0), 0u);
  EXPECT_EQ(printed.substr(printed.size() - 3), ", ]");
  std::any byName = codec.deserializeFromString(text, R::kTypeName);
  ASSERT_NE(std::any_cast<R>(&byName), nullptr);
  EXPECT_EQ(fixtureText(codec.serialize(byName)), text);
}

template <class... Rs>
void expectFixtureRoundTrips(record::TypeList<Rs...>, const std::string& dir,
                             const record::TypeNameCodec& codec) {
  (expectFixtureRoundTrip<Rs>(dir, codec), ...);
}

}  // namespace kalvex::testing
