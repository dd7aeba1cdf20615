// The work behind a save suggestion, off the service loop: the fragment's fingerprint, its
// comparison with the stored assets of its extension, and the cache of candidates.
//
// The loop takes a view of the store and hands it over; one worker thread lists the stored
// candidates from it (storedCandidates) and does the rest, one suggestion at a time, so neither
// reading, parsing nor comparing ever holds another request. A stored asset's fingerprint is
// computed once, from its content file, and kept by format (a format's content never changes);
// fingerprints of formats no longer listed for their extension are let go. The cache of
// candidates lives on the same thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/model/seed.h"
#include "database/database.h"
#include "ml/fingerprint/fingerprint.h"
#include "common/loop/serial_worker.h"
#include "service/connector_servers/suggestion_cache.h"

namespace kalvex::service {

// A stored asset whose original format has the fragment's extension.
struct StoredCandidate {
  std::string asset;
  // The format whose text is compared: the original's fragment, else the preview base's.
  std::string format;
  std::string language;  // that format's extension ("" when the asset has no text to compare)
  std::string path;      // its content file
};

// The stored assets whose original format has the extension `ext` (a wire string), in the
// order the assets listing gives them (newest first), read from `store` (rows only); their
// content files are in `data`.
std::vector<StoredCandidate> storedCandidates(database::Connection& store, const std::filesystem::path& data,
                                              const std::string& ext);

struct SuggestionJob {
  std::string text;
  std::string language;
  // The store as it stood when the job was made, read on the worker; none when the loop read
  // `stored` itself (no side view could be had).
  std::shared_ptr<database::SideReaders::View> view;
  std::filesystem::path data;  // the content files' folder
  std::vector<StoredCandidate> stored;
  // What the cache keeps when saving the fragment is advised.
  core::Seed seed;
};

struct SuggestionOutcome {
  // Whether saving is advised: comparable stored assets exist and none is close (0.8 or more).
  bool advise = false;
  // Every stored asset compared, with its score, in the order compared (filled when advised).
  std::vector<std::pair<std::string, double>> similarities;
  // A candidate that passed the promotion score, taken out of the cache to be saved; until its save
  // is told done (adjust) or failed (unsaved) under `saving`, it counts as a stored asset.
  std::optional<CachedSuggestion> promoted;
  uint64_t saving = 0;
};

// Starts, once per process, the daily tick that empties an overgrown cache.
void startDailyCacheTick(boost::asio::any_io_executor loop);

class SuggestionEngine {
 public:
  static constexpr size_t kMinLength = 100;    // UTF-16 code units, inclusive
  static constexpr size_t kMaxLength = 15000;  // inclusive
  static constexpr double kCloseScore = 0.8;
  static constexpr std::chrono::hours kTickInterval{24};

  explicit SuggestionEngine(boost::asio::any_io_executor loop, size_t cacheCapacity = SuggestionCache::kCapacity)
      : cache_(cacheCapacity), worker_(std::move(loop)) {}

  // The engine of the process (built on the first call, never released).
  static SuggestionEngine& instance(boost::asio::any_io_executor loop);

  // Whether a fragment's length lets it be compared at all.
  static bool comparableLength(const std::string& text);

  server::LoopFuture<SuggestionOutcome> suggest(SuggestionJob job);
  // After the promoted candidate `saving` was saved: the cache's adjustment; the candidates left.
  server::LoopFuture<size_t> adjust(uint64_t saving, std::vector<int32_t> saved);
  // After its save failed: it no longer counts as stored, and the cache stays as it is.
  server::LoopFuture<bool> unsaved(uint64_t saving);
  // The daily tick: empties an overgrown cache. Whether it did.
  server::LoopFuture<bool> tick();
  // The number of cached candidates.
  server::LoopFuture<size_t> cached();

 private:
  struct Fingerprint {
    std::string language;
    std::optional<::ml::Snippet> snippet;  // none: nothing to compare
  };
  // On the worker thread only.
  SuggestionOutcome compute(SuggestionJob& job);
  const Fingerprint& fingerprintOf(const StoredCandidate& candidate);
  void forgetUnlisted(const SuggestionJob& job);

  std::unordered_map<std::string, Fingerprint> fingerprints_;
  SuggestionCache cache_;
  // The promoted candidates being saved: until a save lands, the fragment it saves is not in the
  // store, and asked about again it would be advised (and promoted) again.
  std::vector<std::pair<uint64_t, ::ml::Snippet>> saving_;
  uint64_t lastSaving_ = 0;
  // Last, so that it stops before the state its jobs use goes.
  server::SerialWorker worker_;
};

}  // namespace kalvex::service
