// The stored candidates of a suggestion, read from the store on any connection (the worker's side
// view): an original holding text is compared itself; one without text is compared through the
// format its preview is based on, when that one holds text; otherwise there is nothing to compare.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/connection.h"
#include "server/assets/packaged_asset.h"
#include "service/connector_servers/connectors_service.h"
#include "service/connector_servers/suggestion_engine.h"

namespace kalvex::service {
namespace {

using server::testing::packagedPythonAsset;
using testing::ConnectorsService;

TEST(StoredCandidates, AnOriginalWithoutTextIsComparedThroughItsPreviewsBaseWhenThatHoldsText) {
  ConnectorsService s;
  const std::vector<core::Asset> assets = {packagedPythonAsset("print(1)\n"), packagedPythonAsset("print(2)\n"),
                                           packagedPythonAsset("print(3)\n")};
  s.storeAllDirectly(assets);
  const auto original = [&](size_t i) { return *assets[i].original->id; };
  database::Connection store(s.storeFile());
  // The second's original loses its text and its preview is based on the third's format; the
  // third's original loses its text too, its preview based on itself.
  store.execute("UPDATE moor_formats SET fragment = NULL WHERE id IN (?, ?)", {original(1), original(2)});
  const auto preview = store.select("SELECT preview FROM moor_assets WHERE id = ?", {assets[1].id.get()});
  std::string based = *preview.at(0).text("preview");
  for (size_t at = based.find(original(1)); at != std::string::npos; at = based.find(original(1), at)) {
    based.replace(at, original(1).size(), original(0));
  }
  store.execute("UPDATE moor_assets SET preview = ? WHERE id = ?", {based, assets[1].id.get()});

  const std::filesystem::path data = s.storeFile().parent_path().parent_path();
  const std::vector<StoredCandidate> candidates = storedCandidates(store, data, "py");
  ASSERT_EQ(candidates.size(), 3u);
  struct Expected {
    std::string asset, format, language;
  };
  // Newest first.
  const std::vector<Expected> expected = {
      {assets[2].id.get(), "", ""}, {assets[1].id.get(), original(0), "py"}, {assets[0].id.get(), original(0), "py"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(candidates[i].asset, expected[i].asset);
    EXPECT_EQ(candidates[i].format, expected[i].format);
    EXPECT_EQ(candidates[i].language, expected[i].language);
    EXPECT_EQ(candidates[i].path.empty(), expected[i].format.empty());
  }
  EXPECT_TRUE(storedCandidates(store, data, "js").empty());
}

}  // namespace
}  // namespace kalvex::service
