// How crash reports leave the process: one bounded HTTP POST of a JSON body.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace kalvex::service {

class CrashTransport {
 public:
  virtual ~CrashTransport() = default;
  // Returns the HTTP status, or throws when no answer came within `timeout`.
  virtual int post(const std::string& url, const std::map<std::string, std::string>& headers,
                   const std::string& body, std::chrono::milliseconds timeout) = 0;
};

// The libcurl transport.
std::shared_ptr<CrashTransport> makeCurlCrashTransport();

}  // namespace kalvex::service
