// The key that seals secret columns at rest, taken from a KeyStore, or made once and kept there.
#pragma once

#include <array>

#include "facades/secrets/key_store.h"

namespace kalvex::storage {

inline constexpr size_t kSealingKeySize = 32;  // crypto_secretbox_KEYBYTES
using SealingKey = std::array<unsigned char, kSealingKeySize>;

// The stored key; when the store holds none, a fresh random key that is saved first.
// A stored text that is not a key of the right size raises KeyStoreError (the key is never
// replaced silently: that would make every sealed value unreadable).
SealingKey loadOrCreateSealingKey(KeyStore& store);

}  // namespace kalvex::storage
