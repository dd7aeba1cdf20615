#include "facades/secrets/sealing_key_source.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace kalvex::storage {
namespace {

// A Secret Service that can be switched off, as a start without a desktop session sees it.
class SwitchableStore : public MemoryKeyStore {
 public:
  std::string name() const override { return "the Secret Service"; }
  std::optional<std::string> load() override {
    if (!answering) throw KeyStoreError("no session bus");
    return MemoryKeyStore::load();
  }
  bool answering = true;
};

struct Places {
  testing::TempDir dir;
  std::shared_ptr<SwitchableStore> secretService = std::make_shared<SwitchableStore>();
  std::shared_ptr<FileKeyStore> file = std::make_shared<FileKeyStore>(dir.str() + "/sealing.key");
  SealingKeySource source() { return SealingKeySource(dir.str(), secretService, file); }
};

const auto kNoSealedValues = [] { return false; };
const auto kSealedValues = [] { return true; };

TEST(SealingKeySource, TheSameKeyWhetherOrNotTheSecretServiceAnswersLater) {
  // Made without a desktop session: kept in the file, and that is recorded.
  Places places;
  places.secretService->answering = false;
  const SealingKey key = places.source().resolve(kNoSealedValues);
  EXPECT_EQ(places.source().recordedLocation(), "file");
  // The next start has a session: the key still comes from the file.
  places.secretService->answering = true;
  EXPECT_EQ(places.source().resolve(kSealedValues), key);
  EXPECT_FALSE(places.secretService->MemoryKeyStore::load());

  // Made with a session; a start without one must not make a file key beside it.
  Places other;
  const SealingKey kept = other.source().resolve(kNoSealedValues);
  EXPECT_EQ(other.source().recordedLocation(), "secret-service");
  other.secretService->answering = false;
  EXPECT_THROW(other.source().resolve(kNoSealedValues), KeyStoreError);
  EXPECT_FALSE(other.file->load());
  other.secretService->answering = true;
  EXPECT_EQ(other.source().resolve(kSealedValues), kept);
}

TEST(SealingKeySource, WithoutARecordBothPlacesAreLookedInBeforeAKeyIsMade) {
  Places places;
  places.secretService->answering = false;
  const SealingKey inFile = places.source().resolve(kNoSealedValues);
  std::filesystem::remove(places.dir.path() / SealingKeySource::kLocationFile);  // an older store
  places.secretService->answering = true;
  EXPECT_EQ(places.source().resolve(kSealedValues), inFile);
  EXPECT_EQ(places.source().recordedLocation(), "file");
}

TEST(SealingKeySource, NoNewKeyWhileSealedValuesAreStored) {
  Places places;
  try {
    places.source().resolve(kSealedValues);
    FAIL() << "a new key was made although sealed values exist";
  } catch (const KeyStoreError& e) {
    EXPECT_NE(std::string(e.what()).find("signing in is unavailable"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(places.secretService->load());
  EXPECT_FALSE(places.file->load());
  EXPECT_FALSE(places.source().recordedLocation());
}

}  // namespace
}  // namespace kalvex::storage
