#include "server/assets/fuzzy_search.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <array>
#include <functional>
#include <unordered_map>

#include "common/percent_decoding.h"
#include "common/spread_work.h"
#include "server/runtime/input_limits.h"

namespace kalvex::server {

namespace {

void lower(std::string_view text, std::string& out) {
  out.assign(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The words of `text` (split at blanks), as views into it.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ' ') {
      if (i > start) out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

struct Match {
  bool isMatch;
  double score;
};

// The most words a run keeps the matches of, per token.
constexpr size_t kKnownWords = 1 << 16;

struct WordHash {
  using is_transparent = void;
  size_t operator()(std::string_view word) const { return std::hash<std::string_view>()(word); }
};

// One pattern (at most 32 characters, already lower case) against texts.
class Bitap {
 public:
  Bitap(std::string pattern, const FuzzyOptions& o) : pattern_(std::move(pattern)), o_(o) {
    const size_t n = pattern_.size();
    // A longer pattern is looked for as it is (search below): its bits would not fit.
    if (n > 32) return;
    for (size_t i = 0; i < n; ++i) alphabet_[static_cast<unsigned char>(pattern_[i])] |= uint32_t{1} << (n - i - 1);
  }

  Match search(std::string_view text) const {
    if (text == pattern_) return {true, 0};
    if (pattern_.empty()) return {true, 0.001};
    if (pattern_.size() > o_.maxPatternLength) {
      const bool found = text.find(pattern_) != std::string::npos;
      return {found, found ? 0.5 : 1.0};
    }
    return bitap(text);
  }

 private:
  double score(int errors, long currentLocation) const {
    const double accuracy = static_cast<double>(errors) / static_cast<double>(pattern_.size());
    const long proximity = std::labs(o_.location - currentLocation);
    if (o_.distance == 0) return proximity ? 1.0 : accuracy;
    return accuracy + static_cast<double>(proximity) / o_.distance;
  }

  uint32_t charMask(std::string_view text, long index) const {
    if (index < 0 || index >= static_cast<long>(text.size())) return 0;
    return alphabet_[static_cast<unsigned char>(text[static_cast<size_t>(index)])];
  }

  Match bitap(std::string_view text) const {
    const long expected = o_.location;
    const long textLen = static_cast<long>(text.size());
    const long patternLen = static_cast<long>(pattern_.size());
    double threshold = o_.threshold;
    size_t exact = text.find(pattern_, static_cast<size_t>(expected));
    if (exact != std::string::npos) {
      threshold = std::min(score(0, static_cast<long>(exact)), threshold);
      exact = text.rfind(pattern_, static_cast<size_t>(expected + patternLen));
      if (exact != std::string::npos) threshold = std::min(score(0, static_cast<long>(exact)), threshold);
    }
    long bestLocation = -1;
    double finalScore = 1;
    long binMax = patternLen + textLen;
    const uint32_t mask = uint32_t{1} << (patternLen - 1);
    // The rows of this error count and the one before, in buffers the thread keeps (a search
    // runs this for every word of every asset); the row before is read from the second row on,
    // so nothing a buffer held before is read.
    thread_local std::vector<uint32_t> bits, last;
    struct Release {
      ~Release() {
        // One very large text does not leave its size held by the thread.
        if (bits.capacity() > kKeptRow) std::vector<uint32_t>().swap(bits);
        if (last.capacity() > kKeptRow) std::vector<uint32_t>().swap(last);
      }
    } release;
    for (int i = 0; i < patternLen; ++i) {
      long binMin = 0;
      long binMid = binMax;
      while (binMin < binMid) {
        if (score(i, expected + binMid) <= threshold) {
          binMin = binMid;
        } else {
          binMax = binMid;
        }
        binMid = (binMax - binMin) / 2 + binMin;
      }
      binMax = binMid;
      long start = std::max(1L, expected - binMid + 1);
      const long finish = textLen;  // every match is looked for
      bits.assign(static_cast<size_t>(finish + 2), 0);
      bits[static_cast<size_t>(finish + 1)] = (uint32_t{1} << i) - 1;
      auto lastAt = [&](long j) -> uint32_t { return j < static_cast<long>(last.size()) ? last[static_cast<size_t>(j)] : 0; };
      for (long j = finish; j >= start; --j) {
        const long current = j - 1;
        uint32_t b = ((bits[static_cast<size_t>(j + 1)] << 1) | 1) & charMask(text, current);
        if (i != 0) b |= (((lastAt(j + 1) | lastAt(j)) << 1) | 1) | lastAt(j + 1);
        bits[static_cast<size_t>(j)] = b;
        if (b & mask) {
          finalScore = score(i, current);
          if (finalScore <= threshold) {
            threshold = finalScore;
            bestLocation = current;
            if (bestLocation <= expected) break;
            start = std::max(1L, 2 * expected - bestLocation);
          }
        }
      }
      if (score(i + 1, expected) > threshold) break;
      std::swap(last, bits);
    }
    return {bestLocation >= 0, finalScore == 0 ? 0.001 : finalScore};
  }

  static constexpr size_t kKeptRow = 1 << 16;

  std::string pattern_;
  FuzzyOptions o_;
  std::array<uint32_t, 256> alphabet_{};
};

std::string percentDecode(std::string_view text) {
  return *percentDecoded(text, true, MalformedEscape::kKept);
}

}  // namespace

std::vector<FuzzyHit> fuzzySearch(const std::vector<std::string_view>& texts, std::string_view query,
                                  const FuzzyOptions& options) {
  std::string pattern;
  lower(query, pattern);
  const Bitap full(pattern, options);
  std::vector<Bitap> tokens;
  for (const auto token : words(pattern)) tokens.emplace_back(std::string(token), options);
  // Each text is matched by itself: a few threads share them in runs, and the hits come out the
  // same. Words recur across texts: within a run, each token's match of a word is made once.
  std::vector<std::optional<double>> scored(texts.size());
  const unsigned helpers = sideHelpers();
  const size_t runs = std::min<size_t>(texts.size(), (helpers + 1) * 4);
  spreadWork(runs, helpers, [&](size_t run) {
    std::vector<std::unordered_map<std::string, Match, WordHash, std::equal_to<>>> known(tokens.size());
    std::string text;
    for (size_t index = texts.size() * run / runs; index < texts.size() * (run + 1) / runs; ++index) {
      lower(texts[index], text);
      bool tokenMatched = false;
      // Summed in the order the scores come, token by token and word by word.
      double sum = 0;
      size_t scores = 0;
      const auto textWords = words(text);
      for (size_t t = 0; t < tokens.size(); ++t) {
        for (const auto word : textWords) {
          auto found = known[t].find(word);
          Match m;
          if (found != known[t].end()) {
            m = found->second;
          } else {
            m = tokens[t].search(word);
            // A huge text of words seen once each does not grow the run's memory by its size.
            if (known[t].size() < kKnownWords) known[t].emplace(std::string(word), m);
          }
          sum += m.isMatch ? m.score : 1.0;
          ++scores;
          tokenMatched = tokenMatched || m.isMatch;
        }
      }
      const Match main = full.search(text);
      double finalScore = main.score;
      if (scores > 0) finalScore = (finalScore + sum / static_cast<double>(scores)) / 2;
      if (tokenMatched || main.isMatch) scored[index] = finalScore;
    }
  });
  std::vector<FuzzyHit> hits;
  for (size_t index = 0; index < texts.size(); ++index) {
    if (scored[index]) hits.push_back({index, *scored[index]});
  }
  std::stable_sort(hits.begin(), hits.end(), [](const FuzzyHit& a, const FuzzyHit& b) { return a.score < b.score; });
  return hits;
}

SearchHits matchFields(const std::vector<storage::SearchFields>& fields, const std::string& query) {
  std::vector<std::string_view> texts;
  texts.reserve(fields.size());
  for (const auto& f : fields) texts.push_back(f.text());
  std::vector<SearchHit> exact, suggested;
  for (const FuzzyHit& hit : fuzzySearch(texts, query)) {
    const auto& f = fields[hit.index];
    std::vector<core::SearchedMatchEnum> kinds;
    // Characters, not bytes: "éé" is two.
    if (characterCount(query) >= 3) {
      auto has = [&](std::string_view field) { return field.find(query) != std::string_view::npos; };
      if (has(f.content())) kinds.push_back(core::SearchedMatchEnum::CONTENT);
      if (has(f.name())) kinds.push_back(core::SearchedMatchEnum::TITLE);
      if (has(f.description())) kinds.push_back(core::SearchedMatchEnum::DESCRIPTION);
      if (!f.tags().empty() && has(f.tags())) kinds.push_back(core::SearchedMatchEnum::TAGS);
      if (!f.websites().empty() && has(f.websites())) kinds.push_back(core::SearchedMatchEnum::WEBSITES);
    }
    if (kinds.empty()) {
      suggested.push_back({hit.index, hit.score, core::SearchedMatchEnum::FUZZY, false});
    } else {
      exact.push_back({hit.index, hit.score,
                       kinds.size() == 1 ? kinds.front() : core::SearchedMatchEnum::MULTIPLE, true});
    }
  }
  SearchHits out{.hits = std::move(exact), .exact = 0, .suggested = static_cast<int64_t>(suggested.size())};
  out.exact = static_cast<int64_t>(out.hits.size());
  out.hits.insert(out.hits.end(), suggested.begin(), suggested.end());
  return out;
}

std::optional<std::string> queryParameter(std::string_view query, std::string_view name) {
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(start, end - start);
    const size_t eq = pair.find('=');
    if (percentDecode(pair.substr(0, eq)) == name) {
      return eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1));
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace kalvex::server
