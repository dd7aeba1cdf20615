// The store of a real kalvex-os as a plug-in and other programs meet it: the data folder's
// places, the calls that register an application and create assets, an outside SQLite
// connection, and what the store must hold after the service stopped.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/json.h"
#include "server/support/http_call.h"

namespace kalvex::service::testing {

namespace fs = std::filesystem;

inline const std::string kEnv = "dbMode=LOCAL\n";

inline fs::path dataDirectory(const fs::path& home) { return home / "docs" / "com.kalvex.os" / "production"; }
inline fs::path storeFile(const fs::path& home) { return dataDirectory(home) / "Kalvex" / "db.sqlite"; }
inline fs::path formatsDirectory(const fs::path& home) { return dataDirectory(home) / "Kalvex" / "Formats"; }

inline const Json kApplication{{"id", "app-1"}, {"name", "VS_CODE"}, {"version", "1.0.0"},
                        {"platform", "LINUX"}, {"onboarded", true}, {"privacy", "OPEN"}};

// A POST with a JSON body; the answer's body on 200, nothing otherwise (also when the service
// was killed mid-call).
inline std::optional<std::string> post(const std::string& port, const std::string& path, const std::string& body) {
  try {
    const auto answer = server::testing::httpCall(static_cast<unsigned>(std::stoul(port)), "POST", path,
                                                  {"Content-Type: application/json"}, body);
    if (answer.status == 200) return answer.body;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// A plugin registers its application before it creates assets.
inline void registerApplication(const std::string& port) {
  ASSERT_TRUE(post(port, "/applications/register", kApplication.dump())) << "the application was not registered";
}

// POST "/assets/create" with a plain-text seed; the new asset's id on 200, nothing otherwise.
inline std::optional<std::string> create(const std::string& port, int n) {
  const std::string raw = "Notes of meeting " + std::to_string(n) + ": the review moves to Thursday afternoon.";
  const auto answer = post(
      port, "/assets/create",
      Json{{"type", "SEEDED_ASSET"},
           {"asset", {{"application", kApplication}, {"format", {{"fragment", {{"string", {{"raw", raw}}}}}}}}}}
          .dump());
  if (!answer) return std::nullopt;
  return parseJson(*answer).at("id").get<std::string>();
}

// A second, outside connection to the store file, as a backup tool or database browser opens it.
class Outside {
 public:
  explicit Outside(const fs::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(db_);
    }
    sqlite3_busy_timeout(db_, 5000);
  }
  ~Outside() { sqlite3_close(db_); }
  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (error ? error : "?");
      sqlite3_free(error);
    }
  }
  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return out;
    }
    while (sqlite3_step(s) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The formats that the store's metrics list.
inline std::set<std::string> formatsInMetrics(Outside& store) {
  std::set<std::string> listed;
  for (const auto& list : store.column("SELECT identifiers FROM moor_format_metrics;")) {
    for (const auto& id : parseJson(list)) listed.insert(id.get<std::string>());
  }
  return listed;
}

// Whether the store's folder holds content files that no format names, or unfinished ones.
inline bool hasLeftoverContentFiles(const fs::path& home) {
  Outside store(storeFile(home));
  const auto formats = store.column("SELECT id FROM moor_formats;");
  const std::set<std::string> formatIds(formats.begin(), formats.end());
  for (const auto& entry : fs::directory_iterator(formatsDirectory(home))) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".partial")) return true;
    if (name.ends_with(".trovel") && !formatIds.contains(name.substr(0, name.size() - 7))) return true;
  }
  return false;
}

// Everything the store file (the service's own unless `file` names a copy) holds after the
// service stopped: each acknowledged asset with its content files, no content file without a
// format, and SQLite's own check.
inline void expectStoreHolds(const fs::path& home, const std::set<std::string>& acknowledged,
                             const fs::path& file = {}) {
  Outside store(file.empty() ? storeFile(home) : file);
  EXPECT_EQ(store.column("PRAGMA integrity_check;"), std::vector<std::string>{"ok"});
  const auto assets = store.column("SELECT id FROM moor_assets;");
  const std::set<std::string> stored(assets.begin(), assets.end());
  for (const auto& id : acknowledged) EXPECT_TRUE(stored.contains(id)) << "acknowledged asset " << id << " is lost";
  const auto formats = store.column("SELECT id FROM moor_formats;");
  const std::set<std::string> formatIds(formats.begin(), formats.end());
  for (const auto& id : formats) {
    EXPECT_TRUE(fs::exists(formatsDirectory(home) / (id + ".trovel"))) << "format " << id << " has no content file";
  }
  for (const auto& entry : fs::directory_iterator(formatsDirectory(home))) {
    const std::string name = entry.path().filename().string();
    ASSERT_TRUE(name.ends_with(".trovel")) << "left behind: " << name;
    EXPECT_TRUE(formatIds.contains(name.substr(0, name.size() - 7))) << "content file without a format: " << name;
  }
  // Each format is filed under its metric, also when the process went before writing it there.
  const std::set<std::string> listed = formatsInMetrics(store);
  for (const auto& id : formats) EXPECT_TRUE(listed.contains(id)) << "format " << id << " is in no metric";
}

}  // namespace kalvex::service::testing
