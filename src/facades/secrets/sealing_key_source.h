// Where the sealing key is found. The key lives in the Secret Service when one answers, else in
// a key file; which of the two holds it is recorded beside the key file, so that a start with a
// desktop session and one without use the same key. Where no record exists (older stores) both
// places are looked in. A new key is made only while no sealed value is stored: a second key
// would leave those values unreadable for good, so then the sign-in features fail with a clear
// error instead and everything else keeps working.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "database/secret_box.h"
#include "facades/secrets/key_store.h"
#include "facades/secrets/sealing_key.h"

namespace kalvex::storage {

class SealingKeySource {
 public:
  static constexpr const char* kLocationFile = "sealing.key.location";
  static constexpr const char* kSecretService = "secret-service";
  static constexpr const char* kFile = "file";

  SealingKeySource(std::string supportDirectory, std::shared_ptr<KeyStore> secretService,
                   std::shared_ptr<KeyStore> file);
  // The Secret Service through libsecret and "<supportDirectory>/sealing.key".
  explicit SealingKeySource(const std::string& supportDirectory);

  // The key, or KeyStoreError with a text that says what is missing (never a key).
  SealingKey resolve(const std::function<bool()>& sealedValuesExist);

  // The recorded place ("secret-service" or "file"), if any.
  std::optional<std::string> recordedLocation() const;

 private:
  std::optional<SealingKey> loadFrom(KeyStore& store, const char* location);
  void record(const char* location);

  std::string supportDirectory_;
  std::shared_ptr<KeyStore> secretService_;
  std::shared_ptr<KeyStore> file_;
};

// The store's secret box with its key from `source`, found on first use (once the store can say
// whether it holds sealed values); a failure is a SecretError with the source's text.
std::shared_ptr<database::SecretBox> secretBoxOf(std::shared_ptr<SealingKeySource> source,
                                                 std::function<bool()> sealedValuesExist);

}  // namespace kalvex::storage
