// The store's named accessors: one get, create, update and delete per table, in the words the
// facades and migrations use, each a thin call of the generic row operations (database.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/row.h"
#include "database/schema.h"
#include "database/watched.h"

namespace kalvex::database {

// A base of Database (Store), which gives the generic operations.
template <class Store>
class NamedAccessors {
 public:

  // Each lookup by id goes through the store's generic byId for the named row type. The id is
  // passed as a string, as every getter here takes it.
  MoorAnalysis getAnalysis(const std::string& id) { return store().template byId<MoorAnalysis>(id); }
  MoorApplication getApplication(const std::string& id) { return store().template byId<MoorApplication>(id); }
  MoorAsset getAsset(const std::string& id) { return store().template byId<MoorAsset>(id); }
  MoorCodeAnalysis getCodeAnalysis(const std::string& id) { return store().template byId<MoorCodeAnalysis>(id); }
  MoorFile getFile(const std::string& id) { return store().template byId<MoorFile>(id); }
  MoorFormat getFormat(const std::string& id) { return store().template byId<MoorFormat>(id); }
  MoorFormatMetric getFormatMetric(const std::string& id) { return store().template byId<MoorFormatMetric>(id); }
  MoorFragment getFragment(const std::string& id) { return store().template byId<MoorFragment>(id); }
  MoorImageAnalysis getImageAnalysis(const std::string& id) { return store().template byId<MoorImageAnalysis>(id); }
  MoorOcrAnalysis getOcrAnalysis(const std::string& id) { return store().template byId<MoorOcrAnalysis>(id); }
  MoorSession getSession(const std::string& id) { return store().template byId<MoorSession>(id); }
  MoorShare getShare(const std::string& id) { return store().template byId<MoorShare>(id); }
  MoorTag getTag(const std::string& id) { return store().template byId<MoorTag>(id); }
  // Same pattern as the getters above, with the type named as it stands.
  MoorDidozErudeMetadata getDidozErudeMetadata(const std::string& id) { return store().template byId<MoorDidozErudeMetadata>(id); }
  MoorUser getUser(const std::string& id) { return store().template byId<MoorUser>(id); }
  MoorWebsite getWebsite(const std::string& id) { return store().template byId<MoorWebsite>(id); }

  // These five tables are read as a single row, selected by the integer id 0 through the store's
  // single operation.
  MoorCurrentUser getCurrentUser() { return store().template single<MoorCurrentUser>({{"id", int64_t{0}}}); }
  MoorOAuthToken getOAuthToken() { return store().template single<MoorOAuthToken>({{"id", int64_t{0}}}); }
  MoorPKCEChallenge getPKCEChallenge() { return store().template single<MoorPKCEChallenge>({{"id", int64_t{0}}}); }
  MoorPKCECode getPKCECode() { return store().template single<MoorPKCECode>({{"id", int64_t{0}}}); }
  // getTokenizedPKCE reads MoorPKCETokenizer rows; the accessor name and the row type name differ.
  MoorPKCETokenizer getTokenizedPKCE() { return store().template single<MoorPKCETokenizer>({{"id", int64_t{0}}}); }

  // Lists rows whose column equals the given value: formats, tags and websites by their "asset"
  // column.
  std::vector<MoorFormat> getAssetFormats(const std::string& asset) { return store().template where<MoorFormat>({{"asset", asset}}); }
  std::vector<MoorTag> getAssetTags(const std::string& asset) { return store().template where<MoorTag>({{"asset", asset}}); }
  std::vector<MoorWebsite> getAssetWebsites(const std::string& asset) { return store().template where<MoorWebsite>({{"asset", asset}}); }
  // The same listings by the "format" column instead of "asset".
  std::vector<MoorTag> getFormatTags(const std::string& format) { return store().template where<MoorTag>({{"format", format}}); }
  std::vector<MoorWebsite> getFormatWebsites(const std::string& format) {
    return store().template where<MoorWebsite>({{"format", format}});
  }

  // Returns the row returned by single for the pair of name and platform, not a bool. Only those
  // two fields of `a` are used in the match.
  MoorApplication applicationExists(const MoorApplication& a) {
    return store().template single<MoorApplication>({{"name", a.name}, {"platform", a.platform}});
  }

  // Every row of the table, through the store's generic all.
  std::vector<MoorApplication> allApplications() { return store().template all<MoorApplication>(); }
  std::vector<MoorAsset> allAssets() { return store().template all<MoorAsset>(); }
  std::vector<MoorCurrentUser> allCurrentUsers() { return store().template all<MoorCurrentUser>(); }
  std::vector<MoorFormatMetric> allFormatMetrics() { return store().template all<MoorFormatMetric>(); }
  std::vector<MoorOAuthToken> allOAuthTokens() { return store().template all<MoorOAuthToken>(); }
  std::vector<MoorPKCEChallenge> allPKCEChallenges() { return store().template all<MoorPKCEChallenge>(); }
  std::vector<MoorPKCECode> allPKCECodes() { return store().template all<MoorPKCECode>(); }
  std::vector<MoorShare> allShares() { return store().template all<MoorShare>(); }
  std::vector<MoorTag> allTags() { return store().template all<MoorTag>(); }
  std::vector<MoorPKCETokenizer> allTokenizedPKCE() { return store().template all<MoorPKCETokenizer>(); }
  std::vector<MoorUser> allUsers() { return store().template all<MoorUser>(); }
  std::vector<MoorWebsite> allWebsites() { return store().template all<MoorWebsite>(); }

  // Unlike the all accessors, these return Watched values from the store's watchAll.
  Watched<std::vector<MoorAsset>> watchAssets() { return store().template watchAll<MoorAsset>(); }
  Watched<std::vector<MoorCurrentUser>> watchCurrentUsers() { return store().template watchAll<MoorCurrentUser>(); }


  // Each create forwards the row to the store's generic insert and returns its int64_t result
  // unchanged.
  int64_t createAnalysis(const MoorAnalysis& r) { return store().insert(r); }
  int64_t createAsset(const MoorAsset& r) { return store().insert(r); }
  int64_t createCodeAnalysis(const MoorCodeAnalysis& r) { return store().insert(r); }
  int64_t createCurrentUser(const MoorCurrentUser& r) { return store().insert(r); }
  int64_t createFile(const MoorFile& r) { return store().insert(r); }
  int64_t createFormat(const MoorFormat& r) { return store().insert(r); }
  int64_t createFormatMetric(const MoorFormatMetric& r) { return store().insert(r); }
  int64_t createFragment(const MoorFragment& r) { return store().insert(r); }
  int64_t createImageAnalysis(const MoorImageAnalysis& r) { return store().insert(r); }
  int64_t createOAuthToken(const MoorOAuthToken& r) { return store().insert(r); }
  int64_t createOcrAnalysis(const MoorOcrAnalysis& r) { return store().insert(r); }
  int64_t createPKCEChallenge(const MoorPKCEChallenge& r) { return store().insert(r); }
  int64_t createPKCECode(const MoorPKCECode& r) { return store().insert(r); }
  int64_t createSession(const MoorSession& r) { return store().insert(r); }
  int64_t createShare(const MoorShare& r) { return store().insert(r); }
  int64_t createTag(const MoorTag& r) { return store().insert(r); }
  int64_t createTokenizedPKCE(const MoorPKCETokenizer& r) { return store().insert(r); }
  int64_t createDidozErudeMetadata(const MoorDidozErudeMetadata& r) { return store().insert(r); }
  int64_t createUser(const MoorUser& r) { return store().insert(r); }
  int64_t createWebsite(const MoorWebsite& r) { return store().insert(r); }
  // The create for MoorApplication, under a different name. applicationExists can be used first to
  // look for a row with the same name and platform.
  int64_t registerApplication(const MoorApplication& r) { return store().insert(r); }

  // Each update forwards to the store's generic replace and returns its bool result.
  bool updateAnalysis(const MoorAnalysis& r) { return store().replace(r); }
  bool updateApplication(const MoorApplication& r) { return store().replace(r); }
  bool updateAsset(const MoorAsset& r) { return store().replace(r); }
  bool updateFormat(const MoorFormat& r) { return store().replace(r); }
  bool updateFormatMetric(const MoorFormatMetric& r) { return store().replace(r); }
  bool updateImageAnalysis(const MoorImageAnalysis& r) { return store().replace(r); }
  bool updateSession(const MoorSession& r) { return store().replace(r); }
  bool updateShare(const MoorShare& r) { return store().replace(r); }
  bool updateTag(const MoorTag& r) { return store().replace(r); }
  bool updateUser(const MoorUser& r) { return store().replace(r); }
  bool updateWebsite(const MoorWebsite& r) { return store().replace(r); }

  // Each delete forwards the whole row to the store's generic remove and returns its int64_t
  // result.
  int64_t deleteAnalysis(const MoorAnalysis& r) { return store().remove(r); }
  int64_t deleteApplication(const MoorApplication& r) { return store().remove(r); }
  int64_t deleteAsset(const MoorAsset& r) { return store().remove(r); }
  int64_t deleteCodeAnalysis(const MoorCodeAnalysis& r) { return store().remove(r); }
  int64_t deleteCurrentUser(const MoorCurrentUser& r) { return store().remove(r); }
  int64_t deleteFile(const MoorFile& r) { return store().remove(r); }
  int64_t deleteFormat(const MoorFormat& r) { return store().remove(r); }
  int64_t deleteFormatMetric(const MoorFormatMetric& r) { return store().remove(r); }
  int64_t deleteFragment(const MoorFragment& r) { return store().remove(r); }
  int64_t deleteImageAnalysis(const MoorImageAnalysis& r) { return store().remove(r); }
  int64_t deleteOAuthToken(const MoorOAuthToken& r) { return store().remove(r); }
  int64_t deleteOcrAnalysis(const MoorOcrAnalysis& r) { return store().remove(r); }
  int64_t deletePKCEChallenge(const MoorPKCEChallenge& r) { return store().remove(r); }
  int64_t deletePKCECode(const MoorPKCECode& r) { return store().remove(r); }
  int64_t deleteShare(const MoorShare& r) { return store().remove(r); }
  int64_t deleteTag(const MoorTag& r) { return store().remove(r); }
  int64_t deleteTokenizedPKCE(const MoorPKCETokenizer& r) { return store().remove(r); }
  int64_t deleteUser(const MoorUser& r) { return store().remove(r); }
  int64_t deleteWebsite(const MoorWebsite& r) { return store().remove(r); }

 private:
  // CRTP downcast: valid only when Store derives from NamedAccessors<Store>, as Database does.
  // Because Store is a template parameter, the calls above need the `template` keyword before
  // byId, single, where, all and watchAll.
  Store& store() { return static_cast<Store&>(*this); }
};

}  // namespace kalvex::database
