// A real store in a fresh temporary data directory for the facade tests: its own loop, a key
// held in memory for the sealed columns, and builders of the rows and records the tests share.
#pragma once

#include <utility>

#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "common/json.h"
#include "database/database.h"
#include "facades/content/content_file.h"
#include "facades/secrets/sealing_key.h"
#include "temp_dir.h"

namespace kalvex::storage::testing {

inline constexpr const char* kLocal = "LOCAL";

class FacadeStore {
 public:
  FacadeStore() { reopen(); }
  ~FacadeStore() { db.reset(); }

  // Closes the store (when open) and opens it again.
  void reopen() { reopenWith(std::make_shared<database::SecretBox>(loadOrCreateSealingKey(keys))); }
  // The same, sealing with `secrets` from now on.
  void reopenWith(std::shared_ptr<database::SecretBox> secrets) {
    db.reset();
    database::DatabaseOptions o;
    o.machineName = [] { return std::string("test-machine"); };
    o.dataDirectory = [d = dir.path()] { return d; };
    o.linuxLegacyDirectory = dir.path() / "legacy" / "Kalvex";
    o.secrets = std::move(secrets);
    db = std::make_unique<database::Database>(loop, std::move(o));
    db->open();
  }

  std::string contentPath(const std::string& id) const { return contentFilePath(dir.str(), id); }
  void writeContent(const std::string& id, std::string_view text) { writeContentFile(contentPath(id), text); }
  bool hasContent(const std::string& id) const { return std::filesystem::exists(contentPath(id)); }

  // Runs the loop until it has nothing left to do (watch emissions, posted deliveries).
  void drain() {
    loop.restart();
    loop.run();
  }

  template <class Row>
  size_t count() {
    return db->all<Row>().size();
  }

  TempDir dir;
  MemoryKeyStore keys;
  boost::asio::io_context loop;
  std::unique_ptr<database::Database> db;
};

// Relative-time texts change with the clock; fixtures hold a placeholder in their place.
inline void normalizeRelativeTimes(Json& j) {
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key() == "readable" && it->is_string() && it->get<std::string>().ends_with(" ago")) {
        *it = "<relative>";
      } else {
        normalizeRelativeTimes(*it);
      }
    }
  } else if (j.is_array()) {
    for (auto& e : j) normalizeRelativeTimes(e);
  }
}

// Compares with tests/data/facades/<name>.json; KALVEX_WRITE_FIXTURES=1 writes it instead.
inline std::string fixtureMismatch(const std::string& name, Json actual) {
  normalizeRelativeTimes(actual);
  const std::string path = std::string(KALVEX_TEST_DATA) + "/facades/" + name + ".json";
  if (std::getenv("KALVEX_WRITE_FIXTURES")) {
    std::ofstream(path) << actual.dump(2) << "\n";
    return {};
  }
  std::ifstream in(path);
  if (!in) return "missing fixture " + path;
  std::stringstream text;
  text << in.rdbuf();
  const Json expected = parseJson(text.str());
  if (expected == actual) return {};
  return "fixture " + name + " differs:\n" + actual.dump(2);
}

}  // namespace kalvex::storage::testing
