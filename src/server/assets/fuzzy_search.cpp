#include "server/assets/fuzzy_search.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>

#include "server/runtime/input_limits.h"

namespace kalvex::server {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : text) {
    if (c == ' ') {
      if (!word.empty()) out.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

struct Match {
  bool isMatch;
  double score;
};

// One pattern (at most 32 characters, already lower case) against texts.
class Bitap {
 public:
  Bitap(std::string pattern, const FuzzyOptions& o) : pattern_(std::move(pattern)), o_(o) {
    const size_t n = pattern_.size();
    for (size_t i = 0; i < n; ++i) alphabet_[static_cast<unsigned char>(pattern_[i])] |= uint32_t{1} << (n - i - 1);
  }

  Match search(const std::string& text) const {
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

  uint32_t charMask(const std::string& text, long index) const {
    if (index < 0 || index >= static_cast<long>(text.size())) return 0;
    auto found = alphabet_.find(static_cast<unsigned char>(text[static_cast<size_t>(index)]));
    return found == alphabet_.end() ? 0 : found->second;
  }

  Match bitap(const std::string& text) const {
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
    std::vector<uint32_t> last;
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
      std::vector<uint32_t> bits(static_cast<size_t>(finish + 2), 0);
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
      last = std::move(bits);
    }
    return {bestLocation >= 0, finalScore == 0 ? 0.001 : finalScore};
  }

  std::string pattern_;
  FuzzyOptions o_;
  std::map<unsigned char, uint32_t> alphabet_;
};

const core::Format* formatById(const core::Asset& asset, const std::string& id) {
  for (const auto& f : asset.formats->iterable) {
    if (*f.id == id) return &f;
  }
  return nullptr;
}

std::optional<std::string> fragmentText(const core::Asset& asset, const std::string& id) {
  if (const auto* f = formatById(asset, id)) {
    if (f->fragment && f->fragment->string && f->fragment->string->raw) return f->fragment->string->raw;
  }
  return std::nullopt;
}

struct SearchFields {
  std::string content, name, description, tags, websites;
};

SearchFields fieldsOf(const core::Asset& a) {
  SearchFields f;
  f.content = fragmentText(a, *a.original->id).value_or(fragmentText(a, *a.preview->base->id).value_or(""));
  f.name = a.name.value_or("");
  f.description = a.description.value_or("");
  if (a.tags) {
    for (const auto& t : *a.tags->iterable) f.tags += (f.tags.empty() ? "" : " ") + *t.text;
  }
  if (a.websites) {
    for (const auto& w : *a.websites->iterable) f.websites += (f.websites.empty() ? "" : " ") + *w.url;
  }
  return f;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() + 0 && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::vector<FuzzyHit> fuzzySearch(const std::vector<std::string>& texts, std::string_view query,
                                  const FuzzyOptions& options) {
  const std::string pattern = lower(query);
  const Bitap full(pattern, options);
  std::vector<Bitap> tokens;
  for (auto& token : words(pattern)) tokens.emplace_back(token, options);
  std::vector<FuzzyHit> hits;
  for (size_t index = 0; index < texts.size(); ++index) {
    const std::string text = lower(texts[index]);
    bool tokenMatched = false;
    std::vector<double> scores;
    const auto textWords = words(text);
    for (const auto& token : tokens) {
      for (const auto& word : textWords) {
        const Match m = token.search(word);
        scores.push_back(m.isMatch ? m.score : 1.0);
        tokenMatched = tokenMatched || m.isMatch;
      }
    }
    const Match main = full.search(text);
    double finalScore = main.score;
    if (!scores.empty()) {
      double average = 0;
      for (double s : scores) average += s;
      finalScore = (finalScore + average / static_cast<double>(scores.size())) / 2;
    }
    if (tokenMatched || main.isMatch) hits.push_back({index, finalScore});
  }
  std::stable_sort(hits.begin(), hits.end(), [](const FuzzyHit& a, const FuzzyHit& b) { return a.score < b.score; });
  return hits;
}

core::SearchedAssets searchAssets(std::vector<core::Asset> assets, const std::string& query) {
  std::vector<SearchFields> fields;
  std::vector<std::string> texts;
  for (const auto& a : assets) {
    fields.push_back(fieldsOf(a));
    const auto& f = fields.back();
    texts.push_back(f.content + "," + f.name + ", " + f.description + ", " + f.tags + ", " + f.websites);
  }
  std::vector<core::SearchedAsset> exact, suggested;
  for (const FuzzyHit& hit : fuzzySearch(texts, query)) {
    const auto& f = fields[hit.index];
    std::vector<core::SearchedMatchEnum> kinds;
    // Characters, not bytes: "éé" is two.
    if (characterCount(query) >= 3) {
      auto has = [&](const std::string& field) { return field.find(query) != std::string::npos; };
      if (has(f.content)) kinds.push_back(core::SearchedMatchEnum::CONTENT);
      if (has(f.name)) kinds.push_back(core::SearchedMatchEnum::TITLE);
      if (has(f.description)) kinds.push_back(core::SearchedMatchEnum::DESCRIPTION);
      if (!f.tags.empty() && has(f.tags)) kinds.push_back(core::SearchedMatchEnum::TAGS);
      if (!f.websites.empty() && has(f.websites)) kinds.push_back(core::SearchedMatchEnum::WEBSITES);
    }
    core::SearchedAsset found{.asset = std::move(assets[hit.index]), .exact = !kinds.empty(), .score = hit.score,
                              .match = core::SearchedMatchEnum::FUZZY};
    if (kinds.empty()) {
      suggested.push_back(std::move(found));
    } else {
      found.match = kinds.size() == 1 ? kinds.front() : core::SearchedMatchEnum::MULTIPLE;
      exact.push_back(std::move(found));
    }
  }
  core::SearchedAssets out{.iterable = std::vector<core::SearchedAsset>{},
                           .suggested = static_cast<int64_t>(suggested.size()),
                           .exact = static_cast<int64_t>(exact.size())};
  for (auto& s : exact) out.iterable->push_back(std::move(s));
  for (auto& s : suggested) out.iterable->push_back(std::move(s));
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
