// The kalvex-os executable run for connector tests: its port, HTTP calls as a plug-in makes
// them, and the connector identities it writes.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/service_process.h"
#include "common/json.h"
#include "server/support/http_call.h"

namespace kalvex::service::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using server::testing::HttpResult;

inline std::string connectBody(const char* application) {
  return Json{{"application", {{"name", application}, {"version", "3.1.4"}, {"platform", "LINUX"}}}}.dump();
}

class Service {
 public:
  Service(const fs::path& home, const std::string& env) : home_(home), process_(home, env) {
    const auto port = process_.waitFor(R"(Serving data on port (\d+))");
    if (port) port_ = std::stoul(*port);
  }
  unsigned port() const { return port_; }
  std::string output() const { return process_.output(); }
  // How often the output holds `text` so far.
  size_t occurrences(const std::string& text) const {
    const std::string out = output();
    size_t count = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + text.size())) ++count;
    return count;
  }
  // Waits until the output holds `text` at least `count` times; false past the deadline.
  bool waitForOutput(const std::string& text, size_t count = 1, std::chrono::seconds deadline = 20s) const {
    for (const auto end = std::chrono::steady_clock::now() + deadline; std::chrono::steady_clock::now() < end;) {
      if (occurrences(text) >= count) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  HttpResult call(const std::string& method, const std::string& target, const std::string& body = "") const {
    return server::testing::httpCall(port_, method, target, {"Content-Type: application/json"}, body);
  }
  Json json(const std::string& method, const std::string& target, const std::string& body = "") const {
    const HttpResult result = call(method, target, body);
    EXPECT_EQ(result.status, 200) << method << " " << target << ": " << result.body;
    return result.status == 200 ? parseJson(result.body) : Json();
  }
  size_t assetCount() const { return json("GET", "/assets")["iterable"].size(); }

  // The identifier in the connector's identity file, once the service has written it.
  std::string identity(const char* application) const {
    const fs::path file =
        home_ / "docs" / "com.kalvex.os" / "production" / "Kalvex" / ".identity" / ("." + std::string(application));
    for (const auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
      std::ifstream in(file);
      std::ostringstream content;
      content << in.rdbuf();
      const std::string text = content.str();
      if (text.find('+') != std::string::npos) return text.substr(0, text.find('+'));
      std::this_thread::sleep_for(20ms);
    }
    return {};
  }

 private:
  fs::path home_;
  ServiceProcess process_;
  unsigned port_ = 0;
};

}  // namespace kalvex::service::testing
