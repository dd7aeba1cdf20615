/*
 * Posts a crash report with libcurl. Each post call makes its own easy handle, sets the headers,
 * body and time limit, drops the response body, frees the handle and header list, then returns the
 * HTTP status or throws curl's error text.
 */
#include <curl/curl.h>

#include <stdexcept>

#include "service/crash_transport.h"

namespace kalvex::service {
namespace {

// Reports every received byte as taken, so curl keeps the transfer going while the response body
// is dropped.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

class CurlCrashTransport : public CrashTransport {
 public:
  CurlCrashTransport() { curl_global_init(CURL_GLOBAL_DEFAULT); }

  int post(const std::string& url, const std::map<std::string, std::string>& headers,
           const std::string& body, std::chrono::milliseconds timeout) override {
    CURL* curl = curl_easy_init();
    if (!curl) throw std::runtime_error("curl_easy_init failed");
    curl_slist* list = nullptr;
    for (const auto& [name, value] : headers) {
      list = curl_slist_append(list, (name + ": " + value).c_str());
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    // This option does not copy the body; curl reads it from `body` during the perform below,
    // while the caller's reference keeps it alive.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    // Lets the timeout work without signals, which matters when posts run on a thread other than
    // the main one.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    const CURLcode code = curl_easy_perform(curl);
    // The status is read and the handle and list are freed before any throw, so a failed post
    // frees them too.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) throw std::runtime_error(curl_easy_strerror(code));
    return static_cast<int>(status);
  }
};

}  // namespace

std::shared_ptr<CrashTransport> makeCurlCrashTransport() {
  return std::make_shared<CurlCrashTransport>();
}

}  // namespace kalvex::service
