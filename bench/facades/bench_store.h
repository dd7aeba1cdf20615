// A real store in a temporary data directory for the facade benchmarks, with one application.
#pragma once

#include <utility>

#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "core/model/format.h"
#include "database/database.h"
#include "facades/secrets/sealing_key.h"

namespace kalvex::storage::bench {

// Built before the benchmark loops. The destructor closes the database first and then removes the
// directory, ignoring any error from the removal.
struct BenchStore {
  BenchStore() {
    std::random_device rd;
    dir = std::filesystem::temp_directory_path() / ("kalvex-facades-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    database::DatabaseOptions o;
    o.machineName = [] { return std::string("bench"); };
    o.dataDirectory = [d = dir] { return d; };
    o.linuxLegacyDirectory = dir / "legacy" / "Kalvex";
    // The sealing key comes from the keys member, which lives as long as the store.
    o.secrets = std::make_shared<database::SecretBox>(loadOrCreateSealingKey(keys));
    db = std::make_unique<database::Database>(loop, std::move(o));
    db->open();
    // Registered here because every text format built below names application "app".
    db->registerApplication(database::MoorApplication{.id = "app", .name = "VS_CODE", .version = "1", .platform = "LINUX"});
  }
  ~BenchStore() {
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // A text fragment format of the given asset; its content file is written by the caller.
  static core::Format textFormat(const std::string& id, const std::string& asset) {
    core::Format f;
    f.id = id;
    f.creator = "bench";
    f.classification = core::Classification{.generic = core::ClassificationGenericEnum::TEXT,
                                            .specific = core::ClassificationSpecificEnum::txt};
    f.role = core::Role::ORIGINAL;
    f.ext = core::Ext::txt;
    f.application = core::Application{.id = "app"};
    core::FlattenedAsset a;
    a.id = asset;
    f.asset = a;
    // 2048 is the size that text() reaches at least; it stops after the line that passes it, so
    // the real content is a little longer.
    f.bytes = core::ByteDescriptor{.value = 2048, .readable = ""};
    f.created = core::GroupedTimestamp{.value = DateTime::now().toLocal()};
    f.updated = f.created;
    f.fragment = core::FragmentFormat{};
    return f;
  }

  static std::string text(int i) {
    std::string out;
    while (out.size() < 2048) out += "Line " + std::to_string(i) + " of a saved snippet, with words that repeat.\n";
    return out;
  }

  std::filesystem::path dir;
  MemoryKeyStore keys;
  boost::asio::io_context loop;
  std::unique_ptr<database::Database> db;
};

}  // namespace kalvex::storage::bench
