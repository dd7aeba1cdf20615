// The warehouse's service-account credential and the signed assertion exchanged for a token.
#pragma once

#include <chrono>
#include <string>

namespace ml {

struct ServiceAccountCredential {
  std::string projectId;
  std::string privateKeyId;
  std::string privateKeyPem;  // secret
  std::string clientEmail;
  std::string tokenUri;

  // The text form never shows the key.
  std::string toString() const;
};

// Reads the ten-field key file text; throws kalvex::Exception without quoting the text when it
// is not JSON, not a "service_account" key, or lacks a field used here.
ServiceAccountCredential parseServiceAccountCredential(const std::string& json);

// The OAuth scope that grants access to the warehouse's data.
inline constexpr const char* kWarehouseScope = "https://www.googleapis.com/auth/bigquery";

// A JWT (RS256) asserting the service account for `audience`, valid for one hour from `now`.
// Throws kalvex::Exception when the key cannot be read or used.
std::string signServiceAccountAssertion(const ServiceAccountCredential& credential, const std::string& audience,
                                        std::chrono::system_clock::time_point now);

// The form body of the token request carrying the assertion.
std::string tokenRequestBody(const std::string& assertion);

}  // namespace ml
