/*
 * Runs save suggestions on one serial worker. suggest hands a job to compute, which fingerprints
 * the fragment, lists stored candidates from the side view when one is given, and compares them
 * against fingerprints cached by format and against candidates still being saved. When saving is
 * advised, the fragment goes into the candidate cache. A promoted candidate gets a saving number,
 * which adjust or unsaved later clears. All engine state is touched only inside worker_ jobs, so
 * tick, cached, adjust and unsaved queue behind any running suggestion.
 */
#include "service/connector_servers/suggestion_engine.h"

#include <algorithm>
#include <unordered_set>

#include "common/record/record.h"
#include "database/converters/converters.h"
#include "facades/content/content_file.h"
#include "service/logger.h"

namespace kalvex::service {

namespace {

// A fingerprint that is empty, or that marks a syntax error (-1) or an invented token (44), is
// not compared.
bool comparable(const std::vector<int32_t>& vector) {
  return !vector.empty() && std::find(vector.begin(), vector.end(), 44) == vector.end() &&
         std::find(vector.begin(), vector.end(), -1) == vector.end();
}

bool holdsText(const std::optional<std::string>& fragment, const std::optional<std::string>& generic) {
  // Only a fragment classified CODE or TEXT counts; a missing fragment or classification excludes
  // the format.
  return fragment && generic && (*generic == "CODE" || *generic == "TEXT");
}

}  // namespace

std::vector<StoredCandidate> storedCandidates(database::Connection& store, const std::filesystem::path& data,
                                              const std::string& ext) {
  // One row per asset whose original format has the extension, newest rowid first; ext is bound as
  // a parameter.
  const auto rows = store.select(
      "SELECT a.id AS asset, a.preview AS preview, o.id AS format, o.fragment AS fragment, "
      "json_extract(o.classification, '$.generic') AS generic "
      "FROM moor_assets a JOIN moor_formats o ON o.id = a.original WHERE o.ext = ? ORDER BY a.rowid DESC",
      {ext});
  std::vector<StoredCandidate> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    // Every matching asset is returned even without comparable text: its format and language stay
    // empty, which fingerprintOf treats as nothing to compare.
    StoredCandidate candidate{.asset = row.text("asset").value_or(""), .format = {}, .language = {}, .path = {}};
    if (holdsText(row.text("fragment"), row.text("generic"))) {
      candidate.format = row.text("format").value_or("");
      candidate.language = ext;
    } else if (const auto preview = row.text("preview")) {
      // No text in the original: the preview's base format may hold it.
      const auto base = database::FlattenedPreviewConverter::mapFromSql(*preview);
      // One extra lookup per asset lacking text, by the preview's base format id; that format's
      // own extension becomes the language and may differ from ext.
      const auto formats = store.select(
          "SELECT id, ext, fragment, json_extract(classification, '$.generic') AS generic FROM moor_formats "
          "WHERE id = ?",
          {base->base.get()});
      if (!formats.empty() && holdsText(formats[0].text("fragment"), formats[0].text("generic"))) {
        candidate.format = formats[0].text("id").value_or("");
        candidate.language = formats[0].text("ext").value_or("");
      }
    }
    // If the content path cannot be formed, format and language are cleared, so the asset is still
    // listed but has nothing to compare.
    if (!candidate.format.empty()) {
      try {
        candidate.path = storage::contentFilePath(data.string(), candidate.format);
      } catch (const std::exception&) {
        candidate.format.clear();
        candidate.language.clear();
      }
    }
    out.push_back(std::move(candidate));
  }
  return out;
}

void startDailyCacheTick(boost::asio::any_io_executor loop) {
  // A plain static bool, read and set without a lock, so only the first call starts a timer.
  static bool started = false;
  if (started) return;
  started = true;
  boost::asio::co_spawn(
      loop,
      [loop]() -> server::Task<void> {
        boost::asio::steady_timer timer(loop);
        while (true) {
          // The timer is re-armed each round; the wait's error code is not checked, so a failed
          // wait still leads to a tick.
          timer.expires_after(SuggestionEngine::kTickInterval);
          boost::system::error_code ec;
          co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
          // The tick goes through the worker, so it never runs in the middle of a suggestion.
          if (co_await SuggestionEngine::instance(loop).tick().get()) {
            logger().info("The suggestion cache had grown past its bound and was emptied");
          }
        }
      },
      boost::asio::detached);
}

SuggestionEngine& SuggestionEngine::instance(boost::asio::any_io_executor loop) {
  // Later calls ignore their loop argument; the engine is never deleted.
  static SuggestionEngine* engine = new SuggestionEngine(std::move(loop));
  return *engine;
}

bool SuggestionEngine::comparableLength(const std::string& text) {
  // UTF-16 code units: one per character, two for those beyond the basic plane (4-byte UTF-8).
  size_t units = 0;
  for (const unsigned char c : text) {
    // Continuation bytes (10xxxxxx) are skipped and lead bytes from 0xF0 count two: "aé" plus a
    // 4-byte emoji is 1+2+4 bytes, counted 1+1+2 = 4 units.
    if ((c & 0xC0) != 0x80) units += (c >= 0xF0) ? 2 : 1;
  }
  return units >= kMinLength && units <= kMaxLength;
}

server::LoopFuture<SuggestionOutcome> SuggestionEngine::suggest(SuggestionJob job) {
  // The job is moved into the closure because compute changes it (stored, view).
  return worker_.run([this, job = std::move(job)]() mutable { return compute(job); });
}

server::LoopFuture<size_t> SuggestionEngine::adjust(uint64_t saving, std::vector<int32_t> saved) {
  return worker_.run([this, saving, saved = std::move(saved)]() {
    // The pending entry goes first so it no longer blocks advice; an unknown number removes
    // nothing, but the cache is still adjusted.
    std::erase_if(saving_, [saving](const auto& entry) { return entry.first == saving; });
    cache_.adjust(::ml::buildSnippet(saved));
    return cache_.size();
  });
}

server::LoopFuture<bool> SuggestionEngine::unsaved(uint64_t saving) {
  return worker_.run([this, saving] {
    // True only while the number was still pending; a second call for the same number returns
    // false.
    return std::erase_if(saving_, [saving](const auto& entry) { return entry.first == saving; }) > 0;
  });
}

server::LoopFuture<bool> SuggestionEngine::tick() {
  return worker_.run([this] { return cache_.tick(); });
}

server::LoopFuture<size_t> SuggestionEngine::cached() {
  return worker_.run([this] { return cache_.size(); });
}

SuggestionOutcome SuggestionEngine::compute(SuggestionJob& job) {
  const std::vector<int32_t> target = ::ml::getVector(job.text, job.language);
  // An empty or marked fingerprint yields the default outcome: not advised, with no similarities.
  if (!comparable(target)) return {};
  ::ml::Snippet snippet;
  try {
    snippet = ::ml::buildSnippet(target);
  } catch (const std::exception&) {
    return {};
  }
  if (job.view) {
    // The listing is read here, on the worker, and replaces any stored list the job carried.
    job.stored = storedCandidates(job.view->reader(0), job.data, job.language);
    job.view.reset();  // the side connection goes back at once
  }
  // Drops cached fingerprints of this language whose formats are absent from this listing, before
  // the comparisons below refill the map.
  forgetUnlisted(job);
  // A candidate being saved is compared as the stored asset it is about to be.
  double best = 0;
  // Pending saves count like stored assets: an identical one ends with no advice, and their best
  // score joins the closeness check below.
  for (const auto& [saving, saved] : saving_) {
    const double score = snippet.compare(saved);
    if (score == 1.0) return {};
    best = std::max(best, score);
  }
  SuggestionOutcome outcome;
  for (const auto& candidate : job.stored) {
    const Fingerprint& stored = fingerprintOf(candidate);
    if (!stored.snippet) continue;
    const double score = snippet.compare(*stored.snippet);
    // The same code is stored already.
    if (score == 1.0) return {};
    outcome.similarities.emplace_back(candidate.asset, score);
  }
  // With no stored asset to compare, nothing is advised, even if pending saves exist.
  if (outcome.similarities.empty()) return {};
  for (const auto& similarity : outcome.similarities) best = std::max(best, similarity.second);
  // With kCloseScore 0.8, a best score of 0.8 blocks the advice and 0.79 allows it.
  if (best >= kCloseScore) return {};
  outcome.advise = true;
  // The seed moves into the cache, and target is copied in as the candidate's fingerprint.
  outcome.promoted = cache_.add(std::move(job.seed), target);
  if (outcome.promoted) {
    // Saving numbers start at 1 and only grow, so a saving of 0 in an outcome means nothing was
    // promoted.
    outcome.saving = ++lastSaving_;
    saving_.emplace_back(outcome.saving, outcome.promoted->snippet);
  }
  return outcome;
}

const SuggestionEngine::Fingerprint& SuggestionEngine::fingerprintOf(const StoredCandidate& candidate) {
  static const Fingerprint kNone;
  if (candidate.format.empty() || candidate.language.empty()) return kNone;
  const auto found = fingerprints_.find(candidate.format);
  // A hit needs the same language; a format cached under another extension is recomputed and
  // replaced.
  if (found != fingerprints_.end() && found->second.language == candidate.language) return found->second;

  std::string text;
  try {
    const storage::Bytes content = storage::DecompressFile::decompressFile(storage::readWholeFile(candidate.path));
    text.assign(content.begin(), content.end());
  } catch (const std::exception&) {
    return kNone;  // not kept: the file may be readable next time
  }
  Fingerprint computed{.language = candidate.language, .snippet = std::nullopt};
  try {
    const std::vector<int32_t> vector = ::ml::getVector(text, candidate.language);
    // An empty vector leaves no snippet, which is cached like a real one.
    if (!vector.empty()) computed.snippet = ::ml::buildSnippet(vector);
  } catch (const std::exception& e) {
    logger().debug("A stored asset's code could not be fingerprinted: " + std::string(e.what()));
  }
  // Cached even without a snippet, so a file that cannot be fingerprinted is not reread each job;
  // only read failures above stay uncached.
  return fingerprints_[candidate.format] = std::move(computed);
}

void SuggestionEngine::forgetUnlisted(const SuggestionJob& job) {
  std::unordered_set<std::string> listed;
  for (const auto& candidate : job.stored) listed.insert(candidate.format);
  // Only entries of the job's language are pruned; fingerprints of other extensions stay until a
  // job for theirs runs.
  std::erase_if(fingerprints_, [&](const auto& entry) {
    return entry.second.language == job.language && !listed.contains(entry.first);
  });
}

}  // namespace kalvex::service
