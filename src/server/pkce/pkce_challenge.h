// The proof key of a browser sign-in (S256): a random verifier, its challenge, and the state
// and nonce that go with it.
#pragma once

#include <string>

namespace kalvex::server {

// 128 characters drawn uniformly by the cryptographic random source from the 66 unreserved
// characters "A-Z a-z 0-9 - . _ ~".
std::string makeCodeVerifier();

// SHA-256 of the verifier in base64url without padding (43 characters).
std::string codeChallengeOf(const std::string& verifier);

// SHA-256 of the verifier as 64 lowercase hexadecimal digits: the state and nonce.
std::string stateOf(const std::string& verifier);

}  // namespace kalvex::server
