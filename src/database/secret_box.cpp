/*
 * Seals and opens secret column values with libsodium's crypto_secretbox, storing the prefix
 * followed by original-variant base64 of nonce, MAC and ciphertext. The key comes from the source
 * on first use and is then kept; a throwing source leaves it unset, so the next call asks again.
 * libsodium is initialised by whichever constructor, or randomKey, runs first.
 */
#include "database/secret_box.h"

#include <sodium.h>

#include <utility>
#include <vector>

namespace kalvex::database {

namespace {

void initSodium() {
  // A function-local static runs sodium_init once; a failed result is kept, so every later call
  // throws again.
  static const int ready = sodium_init();
  if (ready < 0) throw SecretError("libsodium could not be initialised");
}

constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;

}  // namespace

SecretBox::SecretBox(const Key& key) : key_(key) { initSodium(); }

SecretBox::SecretBox(KeySource source) : source_(std::move(source)) { initSodium(); }

const SecretBox::Key& SecretBox::key() const {
  if (!key_) key_ = source_();
  return *key_;
}

SecretBox::Key SecretBox::randomKey() {
  initSodium();
  Key key;
  crypto_secretbox_keygen(key.data());
  return key;
}

std::string SecretBox::seal(std::string_view plain) const {
  // Layout: a fresh random nonce, then crypto_secretbox_easy's MAC and ciphertext; for a 5-byte
  // plain text that is 24 + 16 + 5 = 45 bytes.
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  unsigned char* nonce = box.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), nonce, key().data());
  std::string encoded(sodium_base64_encoded_len(box.size(), kVariant), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), box.data(), box.size(), kVariant);
  encoded.resize(encoded.size() - 1);  // the terminating NUL
  return std::string(kSealedPrefix) + encoded;
}

std::string SecretBox::open(std::string_view stored) const {
  if (!isSealed(stored)) return std::string(stored);
  std::string_view encoded = stored.substr(kSealedPrefix.size());
  std::vector<unsigned char> box(encoded.size());
  size_t length = 0;
  // Anything shorter than nonce plus MAC cannot hold even an empty text, so it is refused before
  // the size subtractions below.
  if (sodium_base642bin(box.data(), box.size(), encoded.data(), encoded.size(), nullptr, &length, nullptr,
                        kVariant) != 0 ||
      length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    throw SecretError("A sealed value is damaged");
  }
  const unsigned char* nonce = box.data();
  size_t cipherLength = length - crypto_secretbox_NONCEBYTES;
  std::string plain(cipherLength - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                 cipherLength, nonce, key().data()) != 0) {
    throw SecretError("A sealed value does not open with this key");
  }
  return plain;
}

}  // namespace kalvex::database
