/*
 * Reads a sealing key from its base64 text, or makes a random key and stores it as such text.
 */
#include "facades/secrets/sealing_key.h"

#include <sodium.h>

#include <string>
#include <vector>

namespace kalvex::storage {

static_assert(kSealingKeySize == crypto_secretbox_KEYBYTES);

SealingKey parseSealingKey(const std::string& text, const std::string& where) {
  if (sodium_init() < 0) throw KeyStoreError("The sealing library could not start.");
  SealingKey key{};
  std::vector<unsigned char> raw(text.size());
  size_t size = 0;
  // Strict original base64 with no ignored characters; the decoded length must be exactly 32
  // bytes.
  if (sodium_base642bin(raw.data(), raw.size(), text.data(), text.size(), nullptr, &size, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      size != key.size()) {
    throw KeyStoreError("The sealing key in " + where + " is not a valid key.");
  }
  std::copy_n(raw.begin(), key.size(), key.begin());
  return key;
}

SealingKey loadOrCreateSealingKey(KeyStore& store) {
  if (sodium_init() < 0) throw KeyStoreError("The sealing library could not start.");
  if (auto stored = store.load()) return parseSealingKey(*stored, store.name());
  SealingKey key{};
  randombytes_buf(key.data(), key.size());
  std::string text(sodium_base64_ENCODED_LEN(key.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), key.data(), key.size(), sodium_base64_VARIANT_ORIGINAL);
  // ENCODED_LEN counts the terminating NUL: 32 bytes give 45, and the resize leaves the 44 text
  // characters.
  text.resize(text.size() - 1);
  // The key is saved before it is returned, so a failing store raises instead of handing out a key
  // that was never kept.
  store.save(text);
  return key;
}

}  // namespace kalvex::storage
