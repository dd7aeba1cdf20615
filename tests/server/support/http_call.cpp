/*
 * Performs one blocking HTTP request to the loopback address with a fresh libcurl easy handle and
 * gathers status, lower-cased headers and body into an HttpResult. Two callbacks fill the result
 * while curl_easy_perform runs: onBody appends each chunk to the body string, and onHeader splits
 * each header line at its first colon into the headers map. The header list and the handle are
 * freed before any transport error is thrown, so a failing call keeps neither.
 */
#include "server/support/http_call.h"

#include <curl/curl.h>

#include <algorithm>
#include <stdexcept>

namespace kalvex::server::testing {

namespace {

// Body sink for CURLOPT_WRITEFUNCTION; returning size*n tells curl the whole chunk was taken, and
// any other count would make curl abort the transfer with a write error.
size_t onBody(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// Called once per header line, the status line included; a line without a colon (the status line,
// the blank line ending the headers) is skipped, and a repeated header keeps only its last value
// because the map entry is overwritten.
size_t onHeader(char* data, size_t size, size_t n, void* out) {
  std::string line(data, size * n);
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string value = line.substr(colon + 1);
    // Only leading spaces are trimmed here; the trailing CR LF goes below, so "Content-Length:
    // 42\r\n" becomes name "content-length", value "42".
    value.erase(0, value.find_first_not_of(' '));
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
  }
  return size * n;
}

}  // namespace

HttpResult httpCall(unsigned port, const std::string& method, const std::string& target,
                    const std::vector<std::string>& headers, const std::string& body,
                    std::chrono::seconds timeout) {
  CURL* curl = curl_easy_init();
  if (!curl) throw std::runtime_error("curl_easy_init failed");
  HttpResult result;
  // The target is appended as is, so it has to begin with '/' to form a valid URL.
  std::string url = "http://127.0.0.1:" + std::to_string(port) + target;
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // "*" keeps any proxy configured in the environment from taking loopback requests.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.headers);
  // Bounds the whole transfer, in whole seconds; running out of time ends in the throw below.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeout.count()));
  for (const auto& h : headers) {
    // With an explicit Expect header, curl waits up to 60 s for the interim 100 answer instead of
    // its much shorter default, so the server's own accept or refusal is what the test sees.
    if (h == "Expect: 100-continue") curl_easy_setopt(curl, CURLOPT_EXPECT_100_TIMEOUT_MS, 60'000L);
  }
  if (method == "HEAD") {
    // NOBODY keeps curl from waiting for a body that a HEAD answer never carries.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    // A POST always gets a body, even an empty one, so it goes out with a zero length; other
    // methods send one only when it is non-empty.
    if (!body.empty() || method == "POST") {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
  }
  CURLcode rc = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  // A timeout or refused connection is thrown with curl's message rather than returned as a result
  // with status 0.
  if (rc != CURLE_OK) throw std::runtime_error(std::string("curl: ") + curl_easy_strerror(rc));
  return result;
}

}  // namespace kalvex::server::testing
