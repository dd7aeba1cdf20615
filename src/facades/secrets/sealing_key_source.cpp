/*
 * Chooses, and remembers, which store holds the sealing key. resolve tries the recorded location
 * first, or both stores when there is no record. It makes a key only when sealedValuesExist
 * reports that nothing is sealed. loadFrom and record keep the location file in step with wherever
 * a key was found. secretBoxOf wraps resolve in the callback a SecretBox is built with, turning
 * KeyStoreError into SecretError.
 */
#include "facades/secrets/sealing_key_source.h"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>

#include "database/content_files.h"

namespace kalvex::storage {

namespace {

// A store that raises KeyStoreError when asked counts as not answering.
std::optional<std::string> ask(KeyStore& store) {
  try {
    return store.load();
  } catch (const KeyStoreError& e) {
    spdlog::debug("{} did not answer: {}", store.name(), e.what());
    return std::nullopt;
  }
}

// A store that answers with no key still counts as answering.
bool answers(KeyStore& store) {
  try {
    store.load();
    return true;
  } catch (const KeyStoreError&) {
    return false;
  }
}

}  // namespace

SealingKeySource::SealingKeySource(std::string supportDirectory, std::shared_ptr<KeyStore> secretService,
                                   std::shared_ptr<KeyStore> file)
    : supportDirectory_(std::move(supportDirectory)), secretService_(std::move(secretService)), file_(std::move(file)) {}

SealingKeySource::SealingKeySource(const std::string& supportDirectory)
    : SealingKeySource(supportDirectory, std::make_shared<SecretServiceKeyStore>(),
                       std::make_shared<FileKeyStore>(supportDirectory + "/sealing.key")) {}

std::optional<std::string> SealingKeySource::recordedLocation() const {
  std::ifstream in(std::filesystem::path(supportDirectory_) / kLocationFile);
  std::string text;
  // Only the first whitespace-separated word is read; a missing file and an unknown word both mean
  // no record.
  if (!(in >> text)) return std::nullopt;
  if (text != kSecretService && text != kFile) return std::nullopt;
  return text;
}

void SealingKeySource::record(const char* location) {
  database::writeWholeFile(std::filesystem::path(supportDirectory_) / kLocationFile, std::string(location) + "\n");
}

std::optional<SealingKey> SealingKeySource::loadFrom(KeyStore& store, const char* location) {
  auto text = ask(store);
  if (!text) return std::nullopt;
  // A key that is found but cannot be parsed throws here rather than being passed over.
  const SealingKey key = parseSealingKey(*text, store.name());
  // The location file is rewritten only when the recorded word differs.
  if (recordedLocation() != std::string(location)) record(location);
  spdlog::info("Secrets at rest are sealed with the key kept in {}.", store.name());
  return key;
}

SealingKey SealingKeySource::resolve(const std::function<bool()>& sealedValuesExist) {
  const auto recorded = recordedLocation();
  // A recorded file location never looks in the Secret Service; when the file holds no key,
  // control falls through to the sealed-values check.
  if (recorded == std::string(kFile)) {
    if (auto key = loadFrom(*file_, kFile)) return *key;
  } else if (recorded == std::string(kSecretService)) {
    // Unlike the unrecorded case, a silent Secret Service is an error here, so a start without a
    // desktop session does not go on to make a second key.
    if (!answers(*secretService_)) {
      throw KeyStoreError("The sealing key is kept in " + secretService_->name() +
                          ", which does not answer now; signing in is unavailable until it does.");
    }
    if (auto key = loadFrom(*secretService_, kSecretService)) return *key;
  } else {
    if (auto key = loadFrom(*secretService_, kSecretService)) return *key;
    if (auto key = loadFrom(*file_, kFile)) return *key;
  }
  if (sealedValuesExist()) {
    throw KeyStoreError("The key that sealed the stored sign-in is in neither " + secretService_->name() +
                        " nor " + file_->name() +
                        "; signing in is unavailable until the stored sign-in is cleared (POST /pkce/clear), "
                        "which lets a new key be made.");
  }
  const bool useSecretService = answers(*secretService_);
  KeyStore& target = useSecretService ? *secretService_ : *file_;
  // loadOrCreateSealingKey still returns a key the target already holds; a key is made only when
  // the target holds none.
  SealingKey key = loadOrCreateSealingKey(target);
  record(useSecretService ? kSecretService : kFile);
  spdlog::info("Made a new sealing key, kept in {}.", target.name());
  return key;
}

std::shared_ptr<database::SecretBox> secretBoxOf(std::shared_ptr<SealingKeySource> source,
                                                 std::function<bool()> sealedValuesExist) {
  // Exceptions of any other type pass through unchanged.
  return std::make_shared<database::SecretBox>([source = std::move(source), exist = std::move(sealedValuesExist)] {
    try {
      return source->resolve(exist);
    } catch (const KeyStoreError& e) {
      throw database::SecretError(e.what());
    }
  });
}

}  // namespace kalvex::storage
