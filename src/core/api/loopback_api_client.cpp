#include "core/api/loopback_api_client.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

#include "common/constant_time.h"

namespace kalvex::core {

const std::string& loopbackKey() {
  static const std::string key = [] {
    std::array<unsigned char, 32> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
      throw std::runtime_error("No random bytes for the loopback key");
    }
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
      text += kHex[b >> 4];
      text += kHex[b & 0xf];
    }
    return text;
  }();
  return key;
}

bool isLoopbackKey(std::string_view value) {
  return equalInConstantTime(value, loopbackKey());
}

std::unique_ptr<LoopbackApiClient> makeLoopbackApiClient(uint16_t port) {
  auto client = std::make_unique<LoopbackApiClient>(loopbackBaseUrl(port));
  client->defaultHeaders()[kLoopbackKeyHeader] = loopbackKey();
  return client;
}

}  // namespace kalvex::core
