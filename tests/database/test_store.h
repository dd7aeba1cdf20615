// A store in a fresh temporary data directory, on its own loop, with a fake classifier.
#pragma once

#include <utility>

#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "database/database.h"

namespace kalvex::database::testing {

class FakeClassifier : public LanguageClassifier {
 public:
  void waitUntilBooted() override { ++boots; }
  LanguageGuess classifyLanguage(const std::string& text) override {
    texts.push_back(text);
    LanguageGuess g;
    g.language = "Python";
    g.distribution.set("py", record::Number(0.75));
    g.distribution.set("js", record::Number(0.25));
    return g;
  }
  int boots = 0;
  std::vector<std::string> texts;
};

// A tag row of `asset`, made at the epoch.
inline MoorTag tagOfAsset(std::string id, std::string asset) {
  const DateTime epoch = DateTime::fromMicros(0, false);
  return MoorTag{.id = std::move(id), .tagText = "t", .asset = std::move(asset), .created = epoch, .updated = epoch};
}

class TestStore {
 public:
  TestStore() {
    std::random_device rd;
    dir = std::filesystem::temp_directory_path() / ("kalvex-db-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir);
  }
  ~TestStore() {
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  DatabaseOptions options() {
    DatabaseOptions o;
    o.machineName = [] { return std::string("test-machine"); };
    o.dataDirectory = [d = dir] { return d; };
    o.classifier = classifier;
    o.platform = core::PlatformEnum::UNKNOWN;
    o.onCreated = [this] { ++created; };
    o.linuxLegacyDirectory = dir / "legacy-tmp" / "Kalvex";
    return o;
  }

  Database& make(DatabaseOptions o) {
    db = std::make_unique<Database>(loop, std::move(o));
    return *db;
  }
  Database& make() { return make(options()); }
  // A store opened on the test's data directory.
  Database& open() {
    make().open();
    return *db;
  }

  std::filesystem::path storeFile() const { return dir / "Kalvex" / "db.sqlite"; }
  // Runs the loop until it has nothing left to do.
  void drain() {
    loop.restart();
    loop.run();
  }

  std::filesystem::path dir;
  boost::asio::io_context loop;
  std::shared_ptr<FakeClassifier> classifier = std::make_shared<FakeClassifier>();
  int created = 0;
  std::unique_ptr<Database> db;
};

}  // namespace kalvex::database::testing
