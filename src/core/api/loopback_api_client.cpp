/*
 * Makes the per-process loopback key and compares header values with it. It also builds the
 * loopback transport, whose answer hook turns a failure the service described in its own words
 * into an AnsweredApiError.
 */
#include "core/api/loopback_api_client.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

#include "common/constant_time.h"
#include "common/json.h"

namespace kalvex::core {

const std::string& loopbackKey() {
  // 32 random bytes become 64 lowercase hex digits, high nibble first; if the random source fails,
  // the call throws instead of returning a key.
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

std::optional<std::string> answeredFailureMessage(int status, const std::string& body) {
  // Only a status of 400 or above with a body starting with '{' is parsed; anything else,
  // including unparsable JSON, gives nothing.
  if (status < 400 || body.empty() || body.front() != '{') return std::nullopt;
  Json parsed;
  try {
    parsed = parseJson(body);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!parsed.is_object() || parsed.size() != 1 || !parsed.contains("error") || !parsed["error"].is_string()) {
    return std::nullopt;
  }
  std::string message = parsed["error"].get<std::string>();
  // The service's own fault is not passed on as if it were an answer: the caller's request
  // fails on its own terms.
  if (message == "Internal Server Error") return std::nullopt;
  return message;
}

std::unique_ptr<LoopbackApiClient> makeLoopbackApiClient(uint16_t port) {
  auto client = std::make_unique<LoopbackApiClient>(loopbackBaseUrl(port));
  client->defaultHeaders()[kLoopbackKeyHeader] = loopbackKey();
  // Checks every answer that has a body; a matching failure throws before any caller decodes it,
  // and all other answers pass through as they are.
  client->addHook(ApiHook{.onAnswer = [](ApiAnswer answer) -> Task<ApiAnswer> {
    if (answer.body) {
      if (auto message = answeredFailureMessage(answer.status, *answer.body)) {
        throw AnsweredApiError(answer.status, *answer.body, std::move(*message));
      }
    }
    co_return std::move(answer);
  }});
  return client;
}

}  // namespace kalvex::core
