// What one POST "/assets/create" may bring: past a bound, or with a body that is not JSON as a
// whole, the answer comes at once with a clear error and nothing is stored (no row, no file).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "common/json.h"
#include "server/assets/assets_service.h"
#include "server/support/scoped_input_limits.h"

namespace kalvex::server {
namespace {

using testing::AssetsService;
using testing::ScopedInputLimits;

Json seedWith(Json metadata, const std::string& text = "Notes for the trip: passport, tickets and a jacket.") {
  const Json application{{"id", "app-1"}, {"name", "VS_CODE"},     {"version", "1.0.0"},
                         {"platform", "LINUX"}, {"onboarded", true}, {"privacy", "OPEN"}};
  Json seed{{"type", "SEEDED_ASSET"},
            {"asset", {{"application", application}, {"format", {{"fragment", {{"string", {{"raw", text}}}}}}}}}};
  if (!metadata.is_null()) seed["asset"]["metadata"] = std::move(metadata);
  return seed;
}

// Builds `{key: [one(0), ..., one(count-1)]}`. For example, `labels("tags", 2, tag)` gives
// `{"tags":[{"text":"tag 0"},{"text":"tag 1"}]}`. Callers that need the list alone take `[key]`
// from the result.
Json labels(const char* key, size_t count, const std::function<Json(size_t)>& one) {
  Json list = Json::array();
  for (size_t i = 0; i < count; ++i) list.push_back(one(i));
  return Json{{key, list}};
}

class AssetBoundsTest : public ::testing::Test {
 protected:
  // Checks two things: the listing answers with no asset, and the Formats folder holds no file. A
  // folder that was never made counts as holding nothing.
  void expectNothingStored() {
    const auto list = service.call("GET", "/assets");
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(parseJson(list.body)["iterable"].size(), 0u);
    const auto formats = service.data() / "Kalvex" / "Formats";
    if (std::filesystem::exists(formats)) {
      EXPECT_TRUE(std::filesystem::is_empty(formats));
    }
  }

  AssetsService service;
};

TEST_F(AssetBoundsTest, LabelsPastTheirBoundsAreRefusedAtOnceAndNothingIsStored) {
  const auto tag = [](size_t i) { return Json{{"text", "tag " + std::to_string(i)}}; };
  const auto website = [](size_t i) { return Json{{"url", "https://s" + std::to_string(i) + ".test"}, {"name", "S"}}; };
  // Each case pairs metadata past one bound with the text the refusal's error must begin with.
  // Only the first case spells out the whole message.
  const struct {
    const char* name;
    Json metadata;
    const char* naming;
  } cases[] = {
      {"1,000 tags", labels("tags", 1000, tag), "An asset may hold at most 32 tags; this request would give it 1000."},
      {"one 3 MiB tag text", Json{{"tags", Json::array({Json{{"text", std::string(3 * 1024 * 1024, 'x')}}})}},
       "A tag's text may hold at most 128 characters"},
      {"17 websites", labels("websites", 17, website), "An asset may hold at most 16 websites"},
      {"a 9,000-character URL",
       Json{{"websites", Json::array({Json{{"url", "https://a.test/" + std::string(9000, 'u')}, {"name", "A"}}})}},
       "A website's URL may hold at most 2048 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = service.call("POST", "/assets/create", seedWith(c.metadata).dump());
    EXPECT_EQ(answer.status, 400) << answer.body.substr(0, 300);
    // `rfind(naming, 0)` returns 0 only when the error starts with `naming`, so this is a prefix
    // check.
    EXPECT_EQ(parseJson(answer.body)["error"].get<std::string>().rfind(c.naming, 0), 0u) << answer.body;
  }
  // This runs once, after all four refusals, so it shows that none of them left a row or a content
  // file behind.
  expectNothingStored();
  // At the bounds the asset is created with every label.
  InputLimits limits;
  // Both bounds are lowered to 8 while `bounded` lives. Eight tags and eight websites then sit
  // exactly at the bound, without sending 32 tags.
  limits.maxTagsPerAsset = limits.maxWebsitesPerAsset = 8;
  ScopedInputLimits bounded(limits);
  const auto full = service.call("POST", "/assets/create",
                                 seedWith(Json{{"tags", labels("tags", 8, tag)["tags"]},
                                               {"websites", labels("websites", 8, website)["websites"]}})
                                     .dump());
  ASSERT_EQ(full.status, 200) << full.body.substr(0, 300);
  EXPECT_EQ(parseJson(full.body)["tags"]["iterable"].size(), 8u);
  EXPECT_EQ(parseJson(full.body)["websites"]["iterable"].size(), 8u);
}

TEST_F(AssetBoundsTest, BytesAfterANulAreReadAndTheBodyIsRefused) {
  // The seed is built without metadata; `nullptr` leaves the metadata key out.
  const std::string seed = seedWith(nullptr).dump();
  const auto plain = service.call("POST", "/assets/create", seed + "\xffgarbage");
  // The explicit length 9 keeps the NUL and the bytes after it in the string, where a plain
  // literal would end at the NUL.
  const auto hidden = service.call("POST", "/assets/create", seed + std::string("\0\xffgarbage", 9));
  EXPECT_NE(plain.status, 200);
  // An equal status and body to the plain case show that the bytes after the NUL were read and
  // refused alike, instead of the body being cut at the NUL and accepted.
  EXPECT_EQ(hidden.status, plain.status) << hidden.body;
  EXPECT_EQ(hidden.body, plain.body);
  expectNothingStored();
}

TEST_F(AssetBoundsTest, ABodyPastTheCapIsRefusedWith413) {
  InputLimits limits;
  // With a 4096-byte cap, an 8192-character text puts the whole body past it.
  limits.maxBodyBytes = 4096;
  ScopedInputLimits bounded(limits);
  const auto answer = service.call("POST", "/assets/create", seedWith(nullptr, std::string(8192, 'a')).dump());
  EXPECT_EQ(answer.status, 413);
  // The 413 answer is plain text, not the JSON error object the other refusals carry.
  EXPECT_EQ(answer.body, "Request body too large");
  expectNothingStored();
}

}  // namespace
}  // namespace kalvex::server
