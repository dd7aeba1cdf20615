// Calls on a running kalvex-os over HTTP, as a plug-in makes them.
#pragma once

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "common/json.h"

namespace kalvex::service::testing {

struct Answer {
  long status = 0;
  std::string body;
};

inline Answer request(const std::string& method, const std::string& url, const std::string& body = {}) {
  Answer answer;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (!body.empty()) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  // The first creation after a start waits for the models to load.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
        static_cast<std::string*>(out)->append(data, size * n);
        return size * n;
      });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return answer;
}

// What a plug-in does first: check the version, register its application, save a code snippet
// and list the saved snippets. The service must read its build information and its models.
inline void createAndListCodeAsset(const std::string& port) {
  const std::string base = "http://127.0.0.1:" + port;
  const Answer version = request("GET", base + "/.well-known/version");
  EXPECT_EQ(version.status, 200);
  EXPECT_EQ(version.body, KALVEX_VERSION);  // from the build's deployment.json

  const Json application{{"id", "app-1"},         {"name", "VS_CODE"},     {"version", "1.0.0"},
                         {"platform", "LINUX"},   {"onboarded", true},     {"privacy", "OPEN"}};
  const Answer registered = request("POST", base + "/applications/register", application.dump());
  ASSERT_EQ(registered.status, 200) << registered.body;

  const std::string code = "def add(first, second):\n    return first + second\n\nprint(add(1, 2))\n";
  const Json seed{{"type", "SEEDED_ASSET"},
                  {"asset", {{"application", application}, {"format", {{"fragment", {{"string", {{"raw", code}}}}}}}}}};
  const Answer created = request("POST", base + "/assets/create", seed.dump());
  ASSERT_EQ(created.status, 200) << created.body;
  const Json asset = parseJson(created.body);
  ASSERT_TRUE(asset.contains("formats")) << created.body;
  const Json& format = asset["formats"]["iterable"][0];
  EXPECT_EQ(format["classification"]["generic"], "CODE") << created.body;

  const Answer listed = request("GET", base + "/assets");
  ASSERT_EQ(listed.status, 200) << listed.body;
  const Json assets = parseJson(listed.body);
  ASSERT_EQ(assets["iterable"].size(), 1u) << listed.body;
  EXPECT_EQ(assets["iterable"][0]["id"], asset["id"]);
}

}  // namespace kalvex::service::testing
