// Protection at rest of secret column values.
//
// A sealed value is the prefix kSealedPrefix followed by base64 of nonce and ciphertext
// (libsodium crypto_secretbox). A stored value without the prefix was written in clear by an
// older store and reads as it is.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/answered_failure.h"

namespace kalvex::database {

class SecretBox {
 public:
  static constexpr std::string_view kSealedPrefix = "sealed:v1:";
  static constexpr size_t kKeySize = 32;
  using Key = std::array<unsigned char, kKeySize>;

  // Finds the key when it is first needed; a failure (SecretError with a clear text) is not
  // kept, so a key store that answers later is asked again.
  using KeySource = std::function<Key()>;

  explicit SecretBox(const Key& key);
  explicit SecretBox(KeySource source);
  static Key randomKey();

  std::string seal(std::string_view plain) const;
  // Clear text passes through; a sealed value that does not open raises SecretError.
  std::string open(std::string_view stored) const;
  static bool isSealed(std::string_view stored) { return stored.starts_with(kSealedPrefix); }

 private:
  const Key& key() const;

  mutable std::optional<Key> key_;
  KeySource source_;
};

// The sealing key cannot be had or does not open a value. Answered 503: its text says what to
// do, and never holds a key.
class SecretError : public std::runtime_error, public AnsweredFailure {
 public:
  explicit SecretError(const std::string& message) : std::runtime_error(message), AnsweredFailure(503) {}
};

}  // namespace kalvex::database
