// The key that seals secret columns at rest, taken from a KeyStore, or made once and kept there.
#pragma once

#include <array>
#include <string>

#include "facades/secrets/key_store.h"

namespace kalvex::storage {

inline constexpr size_t kSealingKeySize = 32;  // crypto_secretbox_KEYBYTES
using SealingKey = std::array<unsigned char, kSealingKeySize>;

// The stored key; when the store holds none, a fresh random key that is saved first.
// A stored text that is not a key of the right size raises KeyStoreError (the key is never
// replaced silently: that would make every sealed value unreadable).
SealingKey loadOrCreateSealingKey(KeyStore& store);
// A stored key text (base64 of 32 bytes); KeyStoreError naming `where` otherwise.
SealingKey parseSealingKey(const std::string& text, const std::string& where);

}  // namespace kalvex::storage
