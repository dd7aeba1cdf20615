// Trains the two on-device classifiers from the corpus in this folder and writes their model and
// vocabulary files:
//
//   train_models [--only code_vs_text|lang_classifier] [--threads N] [--uncalibrated DIR] [--seed N] [--move-decision]
//                [--move-pair A,B] [--prior-scale S] [--prior-sampling P]
//                CORPUS_DIR OUTPUT_DIR [HELDOUT_DIR]
//
// HELDOUT_DIR holds snippets that are not trained on (<label>.txt and text.txt, snippets
// separated by lines of "%%"); the written files are loaded by the service's own classifiers and
// their answers on these snippets are reported.
//
// OUTPUT_DIR also receives <model>.check.json: token rows with the trainer's outputs, which
// check_with_oracle.mjs runs in the reference runtime.
//
// CORPUS_DIR/code/<label>/*  source files per language label, CORPUS_DIR/text/*  plain prose.
// Both models are a bag of character n-grams: token ids -> embedding rows -> mean -> RELU layers
// -> LOGISTIC (probability that a chunk is plain text) or SOFTMAX over the 30 language labels.
// The language model also keeps, beside the mean, the largest value of each column of a second
// table's rows over the snippet: a telling n-gram (a keyword, an operator) then counts however
// much else the snippet holds; and a convolution over a third table's rows in the n-grams' order
// (CONV_2D), each filter's largest value over the snippet: it sees runs of a few n-grams.
// The n-grams are made by the service's own preprocessing, so training and classification see
// the same features.
//
// Every epoch cuts fresh snippets from the files, as users save them: short and long runs of
// lines, some without their comment lines, some without blank lines. Everything random comes from
// seeded generators (one per model, one per part of each epoch's samples) over files read in
// sorted order: the same corpus gives the same files, byte for byte.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/json.h"
#include "ml/models/is_code.h"
#include "ml/models/lang_classifier.h"
#include "ml/models/language_labels.h"
#include "ml/preprocessing/text_normalization.h"
#include "ml/tokenizers/char_ngram.h"
#include "language_prior.h"
#include "markdown_markup.h"
#include "tflite_writer.h"

namespace fs = std::filesystem;
using namespace model_training;

namespace {

constexpr std::uint32_t kSeed = 20261214;

// Filters of one height over the convolution's rows: each sees `width` neighbouring n-grams (four
// bigrams span five characters, such as "def f" or ".log("), RELU, and keeps its largest value
// over the snippet.
struct FilterBank {
  int width = 0;    // n-grams a filter spans
  int filters = 0;
};

// A convolution over the rows of a third table, in the order the n-grams come, by one or more
// banks of filters of different heights over the same rows.
struct Convolution {
  int depth = 0;                 // width of the table's rows
  std::vector<FilterBank> banks;  // none: no convolution
  int filters() const {
    int total = 0;
    for (const auto& bank : banks) total += bank.filters;
    return total;
  }
};

struct Settings {
  const char* name;
  std::uint32_t seed;
  std::size_t vocabularySize;  // n-grams kept, most frequent first
  int embedding;               // width of an embedding row (averaged over the snippet)
  int maxEmbedding;            // width of a second table's rows, taken as their maximum over the snippet (0: none)
  Convolution convolution;     // filters over runs of neighbouring n-grams (none when it has no filters)
  std::vector<int> hidden;     // units of each RELU layer
  int epochs;
  int samplesPerLabel;         // fresh samples per label and epoch (code or text: per class)
  float learningRate;
  bool movesDecision = false;  // the language decision between close labels is moved after training (calibrateLanguage)
  std::vector<std::string> movedPair;  // when named, only these labels' decision moves, judged on short selections
  // The language decision is then moved this far towards the prior of how often users save each
  // language (language_prior.h): each output bias gains this times the prior's centred logarithm.
  // 0 leaves the balanced decision; 1 is the whole prior, for a model whose scores were exact.
  float priorScale = 0.0f;
  // The code-or-text model learns Markdown that carries its marks as code (the language model
  // then names it); plain Markdown prose is left out of both classes.
  bool markdownIsCode = false;
  // Each epoch's samples of a label are drawn in proportion to the prior raised to this power (0:
  // every label alike; 0.5: its square root), the same number in all; the vocabulary and the
  // decision's move still see every label alike.
  float priorSampling = 0.0f;
};

// Markdown that carries its marks is code to it, so the language model names it Markdown. The
// maximum beside the mean lets one telling n-gram of a short line count (README.md).
const Settings kCodeVsText{"code_vs_text", kSeed, 30000, 48, 48, {}, {96}, 10, 60000, 0.03f, false, {}, 0.0f, true};
// The language decision is moved after training: more short JavaScript is named right, for a
// little short TypeScript and Java (the seeds move the held-out figures more than the move does);
// then 0.4 of the way towards the prior, where the held-out projects gain most prior-weighted for
// least balanced top-1 (README.md).
const Settings kLanguage{"lang_classifier", kSeed + 1, 30000, 48, 48, {16, {{4, 64}, {2, 32}}}, {256}, 14, 6000, 0.08f, true, {}, 0.4f};

// One n-gram in this many is made unknown while training, so the unknown row learns to carry
// little weight.
constexpr std::size_t kUnknownEvery = 5;
// Samples counted per label (or class) to choose the vocabulary.
constexpr int kVocabularySamples = 3000;

// Token ids 0 (never used) and 1 (unknown n-gram) come before the vocabulary.
constexpr int kFirstId = 2;

// A small deterministic generator: the same numbers on every platform.
class Random {
 public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(engine_() % n); }
  std::size_t between(std::size_t low, std::size_t high) { return low + below(high - low + 1); }
  float unit() { return static_cast<float>(engine_() >> 8) / static_cast<float>(1u << 24); }
  float symmetric(float scale) { return (unit() * 2.0f - 1.0f) * scale; }
  template <typename T>
  void shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[below(i)]);
  }

 private:
  std::mt19937 engine_;
};

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<fs::path> sortedFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r\f\v") == std::string::npos; }

// How comment lines start in each language (after indentation), for snippets saved without them.
std::vector<std::string> commentStarts(std::string_view label) {
  static const std::map<std::string_view, std::vector<std::string>> kStarts = {
      {"bat", {"rem ", "REM ", "@rem", "@REM", "::"}}, {"coffee", {"#"}}, {"erl", {"%"}},
      {"hs", {"--", "{-", "-}"}}, {"html", {"<!--"}}, {"lua", {"--"}}, {"matlab", {"%"}},
      {"md", {"<!--"}}, {"pl", {"#"}}, {"ps1", {"#", "<#", "#>"}}, {"py", {"#"}}, {"r", {"#"}},
      {"rb", {"#"}}, {"sh", {"#"}}, {"sql", {"--", "/*", "*"}}, {"tex", {"%"}},
  };
  auto found = kStarts.find(label);
  if (found != kStarts.end()) return found->second;
  return {"//", "/*", "*", "*/"};  // the C family, css, php
}

bool isComment(const std::string& line, const std::vector<std::string>& starts) {
  auto first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  std::string_view rest(line.c_str() + first);
  return std::any_of(starts.begin(), starts.end(), [&](const std::string& s) { return rest.starts_with(s); });
}

struct Document {
  std::vector<std::string> lines;
  // Per line, the label of the language a page embeds there (its inline scripts' JavaScript, its
  // style sheets' CSS), -1 elsewhere; empty for files that embed none.
  std::vector<int> embedded;
};

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Marks the lines of a page between the opening and the closing tag of an inline script (of
// JavaScript: no src, no other type) or style sheet.
std::vector<int> embeddedLines(const std::vector<std::string>& lines, int javascript, int css) {
  std::vector<int> marks(lines.size(), -1);
  int inside = -1;
  std::string closing;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto line = lowered(lines[i]);
    if (inside >= 0) {
      if (line.find(closing) != std::string::npos) {
        inside = -1;
      } else {
        marks[i] = inside;
      }
      continue;
    }
    for (auto [tag, language] : {std::pair<std::string, int>{"script", javascript}, {"style", css}}) {
      auto open = line.find("<" + tag);
      auto end = open == std::string::npos ? open : line.find('>', open);
      if (end == std::string::npos || line.find("</" + tag, end) != std::string::npos) continue;
      auto attributes = line.substr(open, end - open);
      bool script = tag == "script";
      if (script && attributes.find("src=") != std::string::npos) continue;
      if (script && attributes.find("type=") != std::string::npos && attributes.find("javascript") == std::string::npos &&
          attributes.find("module") == std::string::npos) {
        continue;
      }
      inside = language;
      closing = "</" + tag;
      break;
    }
  }
  return marks;
}

// The files of one language label, or the prose, grouped by project (from the corpus manifest;
// without one, every file is a project of its own).
struct Collection {
  std::vector<Document> docs;
  std::vector<std::vector<std::size_t>> projects;
  std::vector<std::size_t> draws;  // project indices, each as often as its weight

  // Projects weigh the same whatever their number of files: a label is learnt from many
  // projects' styles rather than from its largest project's.
  const Document& pick(Random& random) const {
    const auto& files = projects[draws[random.below(draws.size())]];
    return docs[files[random.below(files.size())]];
  }
};

// The hand-written corpus of this folder (short, typical programs and everyday prose, what users
// save most) weighs as this many projects.
constexpr std::size_t kHandWrittenWeight = 3;
constexpr std::string_view kHandWrittenPackage = "tools/model_training/corpus";

struct Corpus {
  std::vector<Collection> code;  // per language label
  Collection prose;
};

// How many lines a snippet holds: each kind of run with its share of the samples.
struct RunSize {
  float upTo;  // the kinds' shares add up to this
  std::size_t shortest, longest;
};
using SnippetSizes = std::vector<RunSize>;

// The sizes the evaluation cuts: 1-3, 3-8, 8-30 or 30-60 lines, now and then a whole page of up to
// 120. The language decision is moved on selections of these sizes.
const SnippetSizes kSelectionSizes{{0.15f, 1, 3}, {0.35f, 3, 8}, {0.65f, 8, 30}, {0.9f, 30, 60}, {1.0f, 60, 120}};
// The language model learns from more short selections than that: a quarter each of 1-3, 3-8 and
// 8-30 lines. Short snippets, what users save most, are the hard ones; long ones gained too
// (README.md).
const SnippetSizes kLearntSelectionSizes{{0.25f, 1, 3}, {0.5f, 3, 8}, {0.75f, 8, 30}, {0.93f, 30, 60}, {1.0f, 60, 120}};
// The code-or-text decision is set on whole pages of prose, mostly 5 to 60 lines.
const SnippetSizes kPageSizes{{0.2f, 1, 5}, {0.85f, 5, 60}, {1.0f, 60, 120}};
// It learns from more short runs than that, so that a one-liner of code is code to it.
const SnippetSizes kLearntPageSizes{{0.35f, 1, 5}, {0.88f, 5, 60}, {1.0f, 60, 120}};
// Short selections alone (1-3 and 3-8 lines, as the evaluation cuts them), where close labels
// share most of their snippets.
const SnippetSizes kShortSizes{{0.5f, 1, 3}, {1.0f, 3, 8}};

// A run of whole lines as a user would save it, starting and ending on a line with content; some
// saved without comment lines (a quarter, unless told otherwise), some without blank lines.
// window, when given, receives the lines cut: [first, end).
std::string cutSnippet(const Document& doc, const std::vector<std::string>& comments, Random& random, const SnippetSizes& sizes,
                       float withoutCommentsShare = 0.25f, std::pair<std::size_t, std::size_t>* window = nullptr) {
  const auto& lines = doc.lines;
  float kind = random.unit();
  auto size = std::find_if(sizes.begin(), sizes.end() - 1, [&](const RunSize& r) { return kind < r.upTo; });
  std::size_t length = random.between(size->shortest, size->longest);
  length = std::min(length, lines.size());
  std::size_t start = random.below(lines.size() - length + 1);
  std::size_t end = start + length;
  while (start < end && blank(lines[start])) ++start;
  while (end > start && blank(lines[end - 1])) --end;
  if (window) *window = {start, end};
  bool withoutComments = random.unit() < withoutCommentsShare;
  bool withoutBlanks = random.unit() < 0.25f;
  std::string snippet;
  for (std::size_t k = start; k < end; ++k) {
    if (withoutComments && isComment(lines[k], comments)) continue;
    if (withoutBlanks && blank(lines[k])) continue;
    snippet += lines[k];
    snippet += '\n';
  }
  return snippet;
}

// A window of a page whose lines with content all lie inside one inline script or style sheet is
// JavaScript or CSS: a user who selects them has selected that language, not HTML.
std::optional<int> embeddedLanguage(const Document& doc, std::pair<std::size_t, std::size_t> window) {
  auto [start, end] = window;
  if (doc.embedded.empty() || start >= end) return std::nullopt;
  int language = doc.embedded[start];
  for (std::size_t k = start; k < end; ++k) {
    if (doc.embedded[k] != language && !blank(doc.lines[k])) return std::nullopt;
  }
  if (language < 0) return std::nullopt;
  return language;
}

// One bag of n-grams (a language snippet), or the bags of a snippet's chunks as the code-or-text
// classifier cuts them.
struct Sample {
  std::vector<std::vector<std::string>> grams;  // kept only while the vocabulary is chosen
  std::vector<std::vector<int>> ids;
  int label;
};

using Vocabulary = std::unordered_map<std::string, int>;

std::vector<int> idsOf(const std::vector<std::string>& grams, const Vocabulary& vocabulary) {
  std::vector<int> ids;
  ids.reserve(grams.size());
  for (const auto& g : grams) {
    auto found = vocabulary.find(g);
    ids.push_back(found == vocabulary.end() ? 1 : found->second);
  }
  return ids;
}

// Sample-making runs in parts (a label, or a slice of the code-or-text samples), each part with
// its own generator seeded from the run's, on a few threads; the parts are joined in order, so the
// result does not depend on the threads' timing.
// At most three threads (the default): the machine is shared.
int threadCount = 3;

using PartMaker = std::function<void(std::size_t part, Random& random, std::vector<Sample>& out)>;

std::vector<Sample> makeSamples(std::size_t parts, std::uint32_t seed, const PartMaker& makePart, const Vocabulary* vocabulary) {
  std::vector<std::vector<Sample>> made(parts);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t part; (part = next++) < parts;) {
      Random random(seed * 7919u + static_cast<std::uint32_t>(part));
      makePart(part, random, made[part]);
      if (vocabulary) {
        for (auto& s : made[part]) {
          for (const auto& bag : s.grams) s.ids.push_back(idsOf(bag, *vocabulary));
          s.grams = {};
        }
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 1; t < threadCount; ++t) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
  std::vector<Sample> out;
  for (auto& part : made) std::move(part.begin(), part.end(), std::back_inserter(out));
  return out;
}

// Makes the samples of one epoch (or of the vocabulary count) for one model: a seed, the number
// of samples per label (or class), and the vocabulary to turn n-grams into ids (none: keep the
// n-grams).
using SampleMaker = std::function<std::vector<Sample>(std::uint32_t seed, int perLabel, const Vocabulary*)>;

// Samples of each label in an epoch of perLabel a label on average: alike, or in proportion to the
// prior raised to the given power.
std::vector<int> samplesPerLabel(int perLabel, float priorPower) {
  std::vector<int> counts(kalvex::ml::kLanguageLabels.size(), perLabel);
  if (priorPower == 0.0f) return counts;
  auto prior = model_training::languagePrior();
  double total = 0;
  for (double p : prior) total += std::pow(p, priorPower);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    counts[i] = static_cast<int>(std::lround(perLabel * static_cast<double>(counts.size()) * std::pow(prior[i], priorPower) / total));
  }
  return counts;
}

std::vector<Sample> languageSamples(const Corpus& corpus, std::uint32_t seed, int perLabel, const Vocabulary* vocabulary,
                                    const SnippetSizes& sizes, float priorPower = 0.0f) {
  auto counts = samplesPerLabel(perLabel, priorPower);
  return makeSamples(corpus.code.size(), seed, [&](std::size_t label, Random& random, std::vector<Sample>& out) {
    auto comments = commentStarts(kalvex::ml::kLanguageLabels[label]);
    for (int i = 0; i < counts[label]; ++i) {
      const auto& doc = corpus.code[label].pick(random);
      std::pair<std::size_t, std::size_t> window;
      auto snippet = cutSnippet(doc, comments, random, sizes, 0.25f, &window);
      auto grams = kalvex::ml::bigramsThenTrigrams(kalvex::ml::toUtf16(snippet), kalvex::ml::LangClassifier::kTokenLimit);
      if (!grams.empty()) out.push_back({{std::move(grams)}, {}, embeddedLanguage(doc, window).value_or(static_cast<int>(label))});
    }
  }, vocabulary);
}

// Code or text: label 1 is plain text (the model's output is the probability of text). Markdown
// is prose with marks: left out of both classes, or, when markdownIsCode, its windows that carry
// marks count as code (its plain paragraphs stay out: they read as text). Code snippets come from
// every code label in equal numbers, as many as the prose snippets.
//
// A sample is a whole snippet cut into the classifier's chunks: the classifier calls a text code
// as soon as one chunk looks like code, so training steps on the chunk that looks most like code
// (see train). A program's comment chunks and a manual's one example line then need not be forced
// to the wrong side. The classifier looks at every chunk, so a sample keeps the chunks of a long
// saved page too (sixty lines or so): prose is text only when all of them are.
constexpr std::size_t kMaxChunks = 40;

// Tries at a marked-up window of a Markdown file before giving up on the file for this sample.
constexpr int kMarkupTries = 8;

// The labels that are code to the code-or-text model.
std::vector<std::size_t> codeLabelsOf(const Corpus& corpus, bool markdownIsCode) {
  std::vector<std::size_t> labels;
  for (std::size_t label = 0; label < corpus.code.size(); ++label) {
    if (markdownIsCode || kalvex::ml::kLanguageLabels[label] != "md") labels.push_back(label);
  }
  return labels;
}

// A code snippet of one label for the code-or-text model, cut as a page: of Markdown, a window
// that carries marks (none when the tries find none).
std::optional<std::string> codePage(const Corpus& corpus, std::size_t label, const std::vector<std::string>& comments, Random& random,
                                    const SnippetSizes& sizes) {
  auto snippet = cutSnippet(corpus.code[label].pick(random), comments, random, sizes);
  if (kalvex::ml::kLanguageLabels[label] != "md") return snippet;
  for (int tries = 1; !model_training::hasMarkdownMarkup(snippet); ++tries) {
    if (tries == kMarkupTries) return std::nullopt;
    snippet = cutSnippet(corpus.code[label].pick(random), comments, random, sizes);
  }
  return snippet;
}

std::vector<Sample> chunkSamples(const Corpus& corpus, bool markdownIsCode, std::uint32_t seed, int perClass, const Vocabulary* vocabulary,
                                 const SnippetSizes& sizes) {
  auto codeLabels = codeLabelsOf(corpus, markdownIsCode);
  return makeSamples(codeLabels.size(), seed, [&](std::size_t part, Random& random, std::vector<Sample>& out) {
    auto add = [&](const std::string& snippet, int label) {
      auto normalized = kalvex::ml::removeWhitespaceAndLower(kalvex::ml::toUtf16(snippet));
      Sample sample{{}, {}, label};
      for (const auto& chunk : kalvex::ml::IsCode::chunkString(normalized)) {
        if (sample.grams.size() == kMaxChunks) break;
        auto grams = kalvex::ml::bigramsThenTrigrams(chunk, kalvex::ml::IsCode::kTokenLimit);
        if (!grams.empty()) sample.grams.push_back(std::move(grams));
      }
      if (!sample.grams.empty()) out.push_back(std::move(sample));
    };
    auto label = codeLabels[part];
    auto comments = commentStarts(kalvex::ml::kLanguageLabels[label]);
    for (int i = 0; i < perClass / static_cast<int>(codeLabels.size()); ++i) {
      if (auto code = codePage(corpus, label, comments, random, sizes)) add(*code, 0);
      add(cutSnippet(corpus.prose.pick(random), {}, random, sizes), 1);
    }
  }, vocabulary);
}

// The most frequent n-grams (ties by text), numbered from kFirstId.
Vocabulary buildVocabulary(const std::vector<Sample>& samples, std::size_t size) {
  std::unordered_map<std::string, std::size_t> counts;
  for (const auto& s : samples) {
    for (const auto& bag : s.grams) {
      for (const auto& g : bag) ++counts[g];
    }
  }
  std::vector<std::pair<std::string, std::size_t>> ranked(counts.begin(), counts.end());
  std::sort(ranked.begin(), ranked.end(),
            [](const auto& a, const auto& b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
  Vocabulary vocabulary;
  for (std::size_t i = 0; i < ranked.size() && i < size; ++i) {
    if (ranked[i].second < 3) break;
    vocabulary[ranked[i].first] = kFirstId + static_cast<int>(i);
  }
  return vocabulary;
}

// A row of the maximum's table takes a column's whole gradient whenever it holds that column's
// maximum, so it learns far slower than the layers: at their rate training diverges, and on
// projects it has not seen a tenth of it or less does best.
constexpr float kMaxRowRate = 0.03f;

struct Layer {
  int in, out;
  std::vector<float> w, b;  // w[o * in + i]
};

// The convolution's rows and filters learn at this share of the layers' rate: like the maximum's
// rows, a position takes a filter's whole gradient when it holds the filter's maximum.
constexpr float kConvolutionRate = 0.1f;
// The convolution's rows start in [-kConvRowInit, kConvRowInit], as the mean's (rows in +-0.1 did
// about as well; with these, a rate of 0.03 stayed at chance: see README.md).
constexpr float kConvRowInit = 0.5f;

// One bank's filters: weights [tap][depth][filter] (contiguous over the filters) and biases.
struct Bank {
  FilterBank shape;
  std::vector<float> weights;
  std::vector<float> bias;

  // Padding before the first n-gram, as the runtime's SAME padding places it.
  int before() const { return (shape.width - 1) / 2; }
};

struct Network {
  int rows, depth, maxDepth, classes;
  Convolution conv;
  std::vector<float> embedding;     // rows averaged over the snippet
  std::vector<float> maxEmbedding;  // rows whose largest value per column over the snippet is kept
  std::vector<Layer> layers;        // RELU layers, then the output layer
  std::vector<float> convEmbedding;  // rows the convolution runs over, conv.depth wide
  std::vector<Bank> banks;

  Network(int rows_, int depth_, int maxDepth_, Convolution conv_, const std::vector<int>& hidden, int classes_, Random& random)
      : rows(rows_), depth(depth_), maxDepth(maxDepth_), classes(classes_), conv(std::move(conv_)), embedding(static_cast<std::size_t>(rows_ * depth_)),
        maxEmbedding(static_cast<std::size_t>(rows_ * maxDepth_)) {
    for (auto& v : embedding) v = random.symmetric(0.5f);
    for (auto& v : maxEmbedding) v = random.symmetric(0.1f);
    int in = depth + maxDepth + conv.filters();
    auto widths = hidden;
    widths.push_back(classes);
    for (int out : widths) {
      Layer layer{in, out, std::vector<float>(static_cast<std::size_t>(in * out)), std::vector<float>(static_cast<std::size_t>(out), 0.0f)};
      for (auto& v : layer.w) v = random.symmetric(std::sqrt(6.0f / static_cast<float>(in + out)));
      layers.push_back(std::move(layer));
      in = out;
    }
    if (!conv.banks.empty()) {
      // Drawn after the rest, so a network without a convolution is the same as before it existed.
      convEmbedding.resize(static_cast<std::size_t>(rows * conv.depth));
      for (auto& v : convEmbedding) v = random.symmetric(kConvRowInit);
      for (const auto& shape : conv.banks) {
        Bank bank{shape, std::vector<float>(static_cast<std::size_t>(shape.width * conv.depth * shape.filters)),
                  std::vector<float>(static_cast<std::size_t>(shape.filters), 0.0f)};
        float scale = std::sqrt(6.0f / static_cast<float>(shape.width * conv.depth + shape.filters));
        for (auto& v : bank.weights) v = random.symmetric(scale);
        banks.push_back(std::move(bank));
      }
    }
  }

  // Each bank's convolution at every position, RELU, and each filter's largest value over the
  // snippet into pooled[0, conv.filters()), bank after bank; convFrom receives the position of
  // each filter's maximum (the first).
  void convolve(const std::vector<int>& ids, float* pooled, std::vector<int>* convFrom) const {
    auto cdepth = static_cast<std::size_t>(conv.depth);
    auto n = static_cast<int>(ids.size());
    std::fill(pooled, pooled + conv.filters(), 0.0f);  // a RELU's maximum is never below zero
    if (convFrom) convFrom->assign(static_cast<std::size_t>(conv.filters()), -1);
    std::size_t offset = 0;
    for (const auto& bank : banks) {
      auto filters = static_cast<std::size_t>(bank.shape.filters);
      std::vector<float> sums(filters);
      for (int t = 0; t < n; ++t) {
        std::copy(bank.bias.begin(), bank.bias.end(), sums.begin());
        for (int j = 0; j < bank.shape.width; ++j) {
          int p = t - bank.before() + j;
          if (p < 0 || p >= n) continue;
          const float* x = convEmbedding.data() + static_cast<std::size_t>(ids[static_cast<std::size_t>(p)]) * cdepth;
          const float* w = bank.weights.data() + static_cast<std::size_t>(j) * cdepth * filters;
          for (std::size_t d = 0; d < cdepth; ++d) {
            float xd = x[d];
            const float* wd = w + d * filters;
            for (std::size_t o = 0; o < filters; ++o) sums[o] += wd[o] * xd;
          }
        }
        for (std::size_t o = 0; o < filters; ++o) {
          if (sums[o] > pooled[offset + o]) {
            pooled[offset + o] = sums[o];
            if (convFrom) (*convFrom)[offset + o] = t;
          }
        }
      }
      offset += filters;
    }
  }

  // A filter's gradient goes whole to the position that holds its maximum (none when the RELU
  // held it at zero).
  void convolutionStep(const std::vector<int>& ids, const std::vector<int>& convFrom, const float* grad, float rate) {
    auto cdepth = static_cast<std::size_t>(conv.depth);
    auto n = static_cast<int>(ids.size());
    float r = rate * kConvolutionRate;
    std::size_t offset = 0;
    for (auto& bank : banks) {
      auto filters = static_cast<std::size_t>(bank.shape.filters);
      for (std::size_t o = 0; o < filters; ++o) {
        int t = convFrom[offset + o];
        float g = grad[offset + o];
        if (t < 0 || g == 0.0f) continue;
        for (int j = 0; j < bank.shape.width; ++j) {
          int p = t - bank.before() + j;
          if (p < 0 || p >= n) continue;
          float* x = convEmbedding.data() + static_cast<std::size_t>(ids[static_cast<std::size_t>(p)]) * cdepth;
          float* w = bank.weights.data() + static_cast<std::size_t>(j) * cdepth * filters;
          for (std::size_t d = 0; d < cdepth; ++d) {
            float wd = w[d * filters + o];
            w[d * filters + o] -= r * g * x[d];
            x[d] -= r * g * wd;
          }
        }
        bank.bias[o] -= r * g;
      }
      offset += filters;
    }
  }

  // Forward pass; acts[0] is the pooled row (the mean, the maximum, the convolution's maxima),
  // acts[k] the output of layer k (the last holds the probabilities). maxFrom receives, per maximum
  // column, the id whose row holds it (the first such); convFrom, per filter, its position.
  void forward(const std::vector<int>& ids, std::vector<std::vector<float>>& acts, std::vector<int>* maxFrom = nullptr,
               std::vector<int>* convFrom = nullptr) const {
    acts.resize(layers.size() + 1);
    auto& pooled = acts[0];
    pooled.assign(static_cast<std::size_t>(depth + maxDepth + conv.filters()), 0.0f);
    for (int id : ids) {
      const float* row = embedding.data() + static_cast<std::size_t>(id) * static_cast<std::size_t>(depth);
      for (int d = 0; d < depth; ++d) pooled[static_cast<std::size_t>(d)] += row[d];
    }
    for (int d = 0; d < depth; ++d) pooled[static_cast<std::size_t>(d)] /= static_cast<float>(ids.size());
    if (maxFrom) maxFrom->assign(static_cast<std::size_t>(maxDepth), ids.front());
    for (int d = 0; d < maxDepth; ++d) {
      float top = -std::numeric_limits<float>::infinity();
      for (int id : ids) {
        float v = maxEmbedding[static_cast<std::size_t>(id) * static_cast<std::size_t>(maxDepth) + static_cast<std::size_t>(d)];
        if (v > top) {
          top = v;
          if (maxFrom) (*maxFrom)[static_cast<std::size_t>(d)] = id;
        }
      }
      pooled[static_cast<std::size_t>(depth + d)] = top;
    }
    if (!banks.empty()) convolve(ids, pooled.data() + depth + maxDepth, convFrom);
    for (std::size_t k = 0; k < layers.size(); ++k) {
      const auto& layer = layers[k];
      const auto& x = acts[k];
      auto& y = acts[k + 1];
      y.assign(static_cast<std::size_t>(layer.out), 0.0f);
      bool last = k + 1 == layers.size();
      for (int o = 0; o < layer.out; ++o) {
        float sum = layer.b[static_cast<std::size_t>(o)];
        const float* w = layer.w.data() + static_cast<std::size_t>(o * layer.in);
        for (int i = 0; i < layer.in; ++i) sum += w[i] * x[static_cast<std::size_t>(i)];
        y[static_cast<std::size_t>(o)] = last ? sum : std::max(0.0f, sum);
      }
    }
    auto& out = acts.back();
    if (classes == 1) {
      out[0] = 1.0f / (1.0f + std::exp(-out[0]));
    } else {
      float top = *std::max_element(out.begin(), out.end());
      float total = 0.0f;
      for (auto& v : out) total += (v = std::exp(v - top));
      for (auto& v : out) v /= total;
    }
  }

  std::vector<float> predict(const std::vector<int>& ids) const {
    std::vector<std::vector<float>> acts;
    forward(ids, acts);
    return acts.back();
  }

  // One stochastic gradient step on cross-entropy; returns the sample's loss.
  float step(const std::vector<int>& ids, int label, float rate, std::vector<std::vector<float>>& acts) {
    std::vector<int> maxFrom, convFrom;
    forward(ids, acts, &maxFrom, &convFrom);
    const auto& out = acts.back();
    std::vector<float> grad(static_cast<std::size_t>(classes));
    float loss;
    if (classes == 1) {
      grad[0] = out[0] - static_cast<float>(label);
      float p = std::clamp(out[0], 1e-7f, 1.0f - 1e-7f);
      loss = label ? -std::log(p) : -std::log(1.0f - p);
    } else {
      for (int c = 0; c < classes; ++c) grad[static_cast<std::size_t>(c)] = out[static_cast<std::size_t>(c)] - (c == label ? 1.0f : 0.0f);
      loss = -std::log(std::max(out[static_cast<std::size_t>(label)], 1e-7f));
    }
    // grad holds the gradient at the output of layer k (before its activation's derivative for
    // hidden layers, which is applied when going down).
    for (std::size_t k = layers.size(); k-- > 0;) {
      auto& layer = layers[k];
      const auto& x = acts[k];
      std::vector<float> down(static_cast<std::size_t>(layer.in), 0.0f);
      for (int o = 0; o < layer.out; ++o) {
        float g = grad[static_cast<std::size_t>(o)];
        if (g == 0.0f) continue;
        float* w = layer.w.data() + static_cast<std::size_t>(o * layer.in);
        for (int i = 0; i < layer.in; ++i) {
          down[static_cast<std::size_t>(i)] += w[i] * g;
          w[i] -= rate * g * x[static_cast<std::size_t>(i)];
        }
        layer.b[static_cast<std::size_t>(o)] -= rate * g;
      }
      if (k > 0) {
        for (int i = 0; i < layer.in; ++i) {
          if (x[static_cast<std::size_t>(i)] <= 0.0f) down[static_cast<std::size_t>(i)] = 0.0f;  // RELU
        }
      }
      grad = std::move(down);
    }
    // The mean spreads the gradient evenly over the rows used; embeddings learn faster.
    float share = rate * 4.0f / static_cast<float>(ids.size());
    for (int id : ids) {
      float* row = embedding.data() + static_cast<std::size_t>(id) * static_cast<std::size_t>(depth);
      for (int d = 0; d < depth; ++d) row[d] -= share * grad[static_cast<std::size_t>(d)];
    }
    // The maximum passes a column's gradient whole to the one row that holds it.
    for (int d = 0; d < maxDepth; ++d) {
      auto at = static_cast<std::size_t>(maxFrom[static_cast<std::size_t>(d)]) * static_cast<std::size_t>(maxDepth) + static_cast<std::size_t>(d);
      maxEmbedding[at] -= rate * kMaxRowRate * grad[static_cast<std::size_t>(depth + d)];
    }
    if (!banks.empty()) convolutionStep(ids, convFrom, grad.data() + depth + maxDepth, rate);
    return loss;
  }
};

int argmax(const std::vector<float>& out) {
  return out.size() == 1 ? (out[0] > 0.5f ? 1 : 0) : static_cast<int>(std::max_element(out.begin(), out.end()) - out.begin());
}

struct Trained {
  Network net;
  Vocabulary vocabulary;
  std::vector<Sample> lastSamples;
};

Trained train(const Settings& settings, const SampleMaker& make, int classes) {
  Random random(settings.seed);
  auto vocabulary = buildVocabulary(make(settings.seed, kVocabularySamples, nullptr), settings.vocabularySize);
  Network net(kFirstId + static_cast<int>(vocabulary.size()), settings.embedding, settings.maxEmbedding, settings.convolution, settings.hidden,
              classes, random);
  std::vector<Sample> samples;
  std::vector<std::vector<float>> acts;
  for (int epoch = 0; epoch < settings.epochs; ++epoch) {
    samples = {};  // the last epoch's samples go before the next are made: they are the most memory a run holds
    samples = make(settings.seed + 1000u * static_cast<std::uint32_t>(epoch + 1), settings.samplesPerLabel, &vocabulary);
    std::vector<std::size_t> order(samples.size());
    std::iota(order.begin(), order.end(), 0);
    random.shuffle(order);
    double total = 0;
    std::size_t correct = 0;
    std::vector<int> input;
    for (std::size_t n = 0; n < order.size(); ++n) {
      // The rate falls linearly to zero over the whole run.
      float progress = (static_cast<float>(epoch) + static_cast<float>(n) / static_cast<float>(order.size())) /
                       static_cast<float>(settings.epochs);
      float rate = settings.learningRate * (1.0f - progress);
      const auto& sample = samples[order[n]];
      // Of a snippet's chunks, the one the classifier's answer hangs on: the one most like code
      // (lowest probability of text). A code snippet is right when that chunk is code; a prose
      // text is right only when even that chunk is text.
      std::size_t chosen = 0;
      if (sample.ids.size() > 1) {
        float lowest = 2.0f;
        for (std::size_t k = 0; k < sample.ids.size(); ++k) {
          float p = net.predict(sample.ids[k])[0];
          if (p < lowest) {
            lowest = p;
            chosen = k;
          }
        }
      }
      input = sample.ids[chosen];
      for (auto& id : input) {
        if (random.below(kUnknownEvery) == 0) id = 1;
      }
      total += net.step(input, sample.label, rate, acts);
      correct += argmax(acts.back()) == sample.label;  // the prediction before the step
    }
    std::printf("%s epoch %d: %zu samples, loss %.4f, training accuracy %.4f\n", settings.name, epoch + 1, samples.size(),
                total / static_cast<double>(samples.size()), static_cast<double>(correct) / static_cast<double>(samples.size()));
    std::fflush(stdout);
  }
  return {std::move(net), std::move(vocabulary), std::move(samples)};
}

// Snippets per code label (and as many prose texts) that set the code-or-text decision: at rates
// near 99% a few dozen misses decide, and with fewer the move was left to chance.
constexpr int kCodeCalibrationSnippets = 400;

// Moves the code-or-text decision. The classifier calls a text code at its first chunk judged to
// be code, so a long prose text is only recognised when every one of its chunks is: the output
// bias is shifted to the value that best separates whole code snippets from whole prose texts
// (the mean of the two recognition rates), judged chunk by chunk as the classifier does.
void calibrate(Trained& model, const Corpus& corpus, bool markdownIsCode, std::uint32_t seed) {
  Random random(seed);
  // The smallest text logit over a snippet's chunks: the snippet is code when it is below zero.
  auto lowest = [&](const std::string& snippet) -> std::optional<float> {
    auto normalized = kalvex::ml::removeWhitespaceAndLower(kalvex::ml::toUtf16(snippet));
    std::optional<float> low;
    for (const auto& chunk : kalvex::ml::IsCode::chunkString(normalized)) {
      auto grams = kalvex::ml::bigramsThenTrigrams(chunk, kalvex::ml::IsCode::kTokenLimit);
      if (grams.empty()) continue;
      float p = std::clamp(model.net.predict(idsOf(grams, model.vocabulary))[0], 1e-7f, 1.0f - 1e-7f);
      float logit = std::log(p / (1.0f - p));
      low = low ? std::min(*low, logit) : logit;
    }
    return low;
  };
  std::vector<float> code, prose;
  for (std::size_t label : codeLabelsOf(corpus, markdownIsCode)) {
    auto comments = commentStarts(kalvex::ml::kLanguageLabels[label]);
    for (int i = 0; i < kCodeCalibrationSnippets; ++i) {
      auto snippet = codePage(corpus, label, comments, random, kPageSizes);
      if (auto low = snippet ? lowest(*snippet) : std::nullopt) code.push_back(*low);
    }
  }
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (auto low = lowest(cutSnippet(corpus.prose.pick(random), {}, random, kPageSizes))) prose.push_back(*low);
  }
  auto rates = [&](float shift) {
    double codeRight = 0, proseRight = 0;
    for (float v : code) codeRight += v + shift < 0.0f;
    for (float v : prose) proseRight += v + shift >= 0.0f;
    return std::pair{codeRight / static_cast<double>(code.size()), proseRight / static_cast<double>(prose.size())};
  };
  float best = 0.0f;
  double bestScore = -1;
  for (int step = -40; step <= 160; ++step) {
    float shift = static_cast<float>(step) * 0.05f;
    auto [c, t] = rates(shift);
    double score = c + t - 1e-4 * std::abs(shift);  // the smallest move among equals
    if (score > bestScore) {
      bestScore = score;
      best = shift;
    }
  }
  model.net.layers.back().b[0] += best;
  auto [before, beforeProse] = rates(0.0f);
  auto [after, afterProse] = rates(best);
  std::printf("code_vs_text: output bias moved by %.2f; training snippets: code %.4f -> %.4f, prose %.4f -> %.4f\n", best,
              before, after, beforeProse, afterProse);
}

// Moves the language decision between close labels (js and ts, c and cpp share most of their
// short snippets): each label's output bias is shifted, one label at a time over a few rounds, to
// the value that names most fresh training snippets right (every label has as many), the
// smallest move among equals. The snippets are cut as in training, from the training files.
constexpr int kCalibrationSnippets = 400;  // per label
constexpr int kCalibrationRounds = 3;
constexpr int kLargestShift = 30;  // steps of 0.05

// Which biases move, judged on which snippets: every label's on selections of every size, or a
// few labels' (a close pair) on more short selections of every label, since the pair's short
// snippets are where they meet and the other labels' keep the move from taking their snippets.
struct DecisionMove {
  std::vector<std::size_t> labels;  // none: every label
  int snippets = kCalibrationSnippets;
  const SnippetSizes* sizes = &kSelectionSizes;
};
constexpr int kPairSnippets = 1000;  // per label, for a pair's move

void calibrateLanguage(Trained& model, const Corpus& corpus, std::uint32_t seed, const DecisionMove& move) {
  auto samples = languageSamples(corpus, seed, move.snippets, &model.vocabulary, *move.sizes);
  auto classes = static_cast<std::size_t>(model.net.classes);
  std::vector<float> scores;  // log-probabilities, a row per snippet
  scores.reserve(samples.size() * classes);
  for (const auto& sample : samples) {
    for (float p : model.net.predict(sample.ids.front())) scores.push_back(std::log(std::max(p, 1e-30f)));
  }
  std::vector<float> shift(classes, 0.0f);
  auto correct = [&] {
    std::size_t right = 0;
    for (std::size_t n = 0; n < samples.size(); ++n) {
      const float* row = scores.data() + n * classes;
      std::size_t best = 0;
      for (std::size_t c = 1; c < classes; ++c) {
        if (row[c] + shift[c] > row[best] + shift[best]) best = c;
      }
      right += static_cast<int>(best) == samples[n].label;
    }
    return right;
  };
  auto before = correct();
  std::vector<std::size_t> moved = move.labels;
  if (moved.empty()) {
    moved.resize(classes);
    std::iota(moved.begin(), moved.end(), std::size_t{0});
  }
  for (int round = 0; round < kCalibrationRounds; ++round) {
    for (std::size_t c : moved) {
      float bestShift = shift[c];
      double bestScore = -1;
      for (int step = -kLargestShift; step <= kLargestShift; ++step) {
        float s = static_cast<float>(step) * 0.05f;
        shift[c] = s;
        double score = static_cast<double>(correct()) - 1e-3 * std::abs(s);
        if (score > bestScore) {
          bestScore = score;
          bestShift = s;
        }
      }
      shift[c] = bestShift;
    }
  }
  auto after = correct();
  std::printf("lang_classifier: output biases moved on %zu training snippets, right %zu -> %zu; moves:", samples.size(), before, after);
  for (std::size_t c = 0; c < classes; ++c) {
    model.net.layers.back().b[c] += shift[c];
    if (shift[c] != 0.0f) std::printf(" %s %+.2f", std::string(kalvex::ml::kLanguageLabels[c]).c_str(), shift[c]);
  }
  std::printf("\n");
}

// Moves the language decision towards the prior of how often users save each language: the model
// learnt from balanced labels, so its scores stand for how like each language a snippet is, and a
// snippet that fits several (a console call, an import line) goes to the rarest as easily as to
// the most common. Adding the prior's logarithm to the logits answers under the prior; the scale
// keeps the rare labels' own snippets (balanced top-1) from paying too much for it.
void moveTowardsPrior(Trained& model, float scale) {
  auto shift = model_training::centredLogPrior();
  auto& bias = model.net.layers.back().b;
  std::printf("lang_classifier: output biases moved %.2f of the way to the prior:", scale);
  for (std::size_t c = 0; c < bias.size(); ++c) {
    float move = scale * static_cast<float>(shift[c]);
    bias[c] += move;
    std::printf(" %s %+.2f", std::string(kalvex::ml::kLanguageLabels[c]).c_str(), move);
  }
  std::printf("\n");
}

DecisionMove decisionMoveOf(const Settings& settings) {
  if (settings.movedPair.empty()) return {};
  DecisionMove move{{}, kPairSnippets, &kShortSizes};
  for (const auto& name : settings.movedPair) {
    auto found = std::find(kalvex::ml::kLanguageLabels.begin(), kalvex::ml::kLanguageLabels.end(), name);
    if (found == kalvex::ml::kLanguageLabels.end()) throw std::runtime_error("--move-pair: no language label '" + name + "'");
    move.labels.push_back(static_cast<std::size_t>(found - kalvex::ml::kLanguageLabels.begin()));
  }
  return move;
}

std::vector<std::uint8_t> modelFile(const Network& net) {
  ModelDef model;
  model.description = "kalvex n-gram classifier";
  model.tensors = {
      {"input", kFileFloat32, {1, 1}, std::vector<std::int32_t>{1, -1}, {}},
      {"ids", kFileInt32, {1, 1}, std::vector<std::int32_t>{1, -1}, {}},
      {"embedding", kFileFloat32, {net.rows, net.depth}, {}, floatBytes(net.embedding)},
      {"embedded", kFileFloat32, {1, 1, net.depth}, std::vector<std::int32_t>{1, -1, net.depth}, {}},
      {"mean_axis", kFileInt32, {1}, {}, intBytes({1})},
      {"pooled", kFileFloat32, {1, net.depth}, {}, {}},
  };
  model.operators = {
      withCast({kOpCast, {0}, {1}}, kFileFloat32, kFileInt32),
      withGather({kOpGather, {2, 1}, {3}}, 0),
      withReducer({kOpMean, {3, 4}, {5}}, false),
  };
  std::int32_t input = 5;
  std::vector<std::int32_t> joined{5};
  auto add = [&](TensorDef tensor) {
    model.tensors.push_back(std::move(tensor));
    return static_cast<std::int32_t>(model.tensors.size() - 1);
  };
  if (net.maxDepth > 0) {
    // The same ids pick rows of the second table; their maximum over the snippet joins the mean.
    auto table = add({"max_embedding", kFileFloat32, {net.rows, net.maxDepth}, {}, floatBytes(net.maxEmbedding)});
    auto rows = add({"max_embedded", kFileFloat32, {1, 1, net.maxDepth}, std::vector<std::int32_t>{1, -1, net.maxDepth}, {}});
    auto pooled = add({"max_pooled", kFileFloat32, {1, net.maxDepth}, {}, {}});
    model.operators.push_back(withGather({kOpGather, {table, 1}, {rows}}, 0));
    model.operators.push_back(withReducer({kOpReduceMax, {rows, 4}, {pooled}}, false));
    joined.push_back(pooled);
  }
  if (!net.banks.empty()) {
    // The rows of the third table, [rows, 1, depth], gathered in the n-grams' order make an image
    // one column wide ([batch, n, 1, depth]) that each bank's CONV_2D runs over (SAME padding,
    // stride 1); the banks after the first are named by their place.
    const auto& conv = net.conv;
    auto table = add({"conv_embedding", kFileFloat32, {net.rows, 1, conv.depth}, {}, floatBytes(net.convEmbedding)});
    auto image = add({"conv_rows", kFileFloat32, {1, 1, 1, conv.depth}, std::vector<std::int32_t>{1, -1, 1, conv.depth}, {}});
    model.operators.push_back(withGather({kOpGather, {table, 1}, {image}}, 0));
    std::optional<std::int32_t> axes;
    for (std::size_t k = 0; k < net.banks.size(); ++k) {
      const auto& bank = net.banks[k];
      int filters = bank.shape.filters, width = bank.shape.width;
      std::string suffix = k == 0 ? "" : "_" + std::to_string(k + 1);
      std::vector<float> filter(bank.weights.size());  // [filter][tap][1][depth]
      for (int o = 0; o < filters; ++o) {
        for (int j = 0; j < width; ++j) {
          for (int d = 0; d < conv.depth; ++d) {
            filter[static_cast<std::size_t>((o * width + j) * conv.depth + d)] =
                bank.weights[static_cast<std::size_t>((j * conv.depth + d) * filters + o)];
          }
        }
      }
      auto weights = add({"conv_filter" + suffix, kFileFloat32, {filters, width, 1, conv.depth}, {}, floatBytes(filter)});
      auto bias = add({"conv_bias" + suffix, kFileFloat32, {filters}, {}, floatBytes(bank.bias)});
      auto features = add({"conv_features" + suffix, kFileFloat32, {1, 1, 1, filters}, std::vector<std::int32_t>{1, -1, 1, filters}, {}});
      if (!axes) axes = add({"conv_axes", kFileInt32, {2}, {}, intBytes({1, 2})});
      auto pooled = add({"conv_pooled" + suffix, kFileFloat32, {1, filters}, {}, {}});
      model.operators.push_back(withConv2D({kOpConv2D, {image, weights, bias}, {features}}, 0, 1, 1, 1));
      model.operators.push_back(withReducer({kOpReduceMax, {features, *axes}, {pooled}}, false));
      joined.push_back(pooled);
    }
  }
  if (joined.size() > 1) {
    input = add({"joined", kFileFloat32, {1, net.depth + net.maxDepth + net.conv.filters()}, {}, {}});
    model.operators.push_back(withConcatenation({kOpConcatenation, joined, {input}}, 1, 0));
  }
  for (std::size_t k = 0; k < net.layers.size(); ++k) {
    const auto& layer = net.layers[k];
    bool last = k + 1 == net.layers.size();
    std::string name = last ? "output" : "hidden" + std::to_string(k + 1);
    auto first = static_cast<std::int32_t>(model.tensors.size());
    model.tensors.push_back({name + "_weights", kFileFloat32, {layer.out, layer.in}, {}, floatBytes(layer.w)});
    model.tensors.push_back({name + "_bias", kFileFloat32, {layer.out}, {}, floatBytes(layer.b)});
    model.tensors.push_back({last ? "logits" : name, kFileFloat32, {1, layer.out}, {}, {}});
    model.operators.push_back(withFullyConnected({kOpFullyConnected, {input, first, first + 1}, {first + 2}}, last ? 0 : 1));
    input = first + 2;
  }
  auto output = static_cast<std::int32_t>(model.tensors.size());
  model.tensors.push_back({net.classes == 1 ? "text_probability" : "language_scores", kFileFloat32, {1, net.classes}, {}, {}});
  model.operators.push_back(net.classes == 1 ? OperatorDef{kOpLogistic, {input}, {output}}
                                             : withSoftmax({kOpSoftmax, {input}, {output}}, 1.0f));
  model.inputs = {0};
  model.outputs = {output};
  return writeTfliteModel(model);
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
  std::printf("wrote %s (%zu bytes)\n", path.c_str(), bytes.size());
}

// Token rows of some training samples with the trainer's own outputs for them, for comparing the
// written file in the reference runtime (check_with_oracle.mjs).
void writeCheck(const fs::path& output, const Settings& settings, const Trained& model) {
  kalvex::Json runs = kalvex::Json::array();
  kalvex::Json expected = kalvex::Json::array();
  const auto& samples = model.lastSamples;
  for (std::size_t i = 0; i < samples.size(); i += std::max<std::size_t>(1, samples.size() / 16)) {
    const auto& ids = samples[i].ids.front();
    runs.push_back(ids);
    expected.push_back(model.net.predict(ids));
  }
  writeFile(output / (std::string(settings.name) + ".check.json"),
            kalvex::dumpJson(kalvex::Json{{"runs", runs}, {"expected", expected}}));
}

void writeModel(const fs::path& output, const Settings& settings, const Trained& model) {
  auto bytes = modelFile(model.net);
  writeFile(output / (std::string(settings.name) + ".tflite"), std::string(bytes.begin(), bytes.end()));
  std::vector<std::pair<int, std::string>> byId;
  for (const auto& [gram, id] : model.vocabulary) byId.emplace_back(id, gram);
  std::sort(byId.begin(), byId.end());
  kalvex::Json json = kalvex::Json::object();
  for (const auto& [id, gram] : byId) json[gram] = id;
  writeFile(output / (std::string(settings.name) + "_vocab.json"), kalvex::dumpJson(json));
}

std::vector<std::string> heldoutSnippets(const fs::path& file) {
  std::vector<std::string> snippets{""};
  for (const auto& line : splitLines(readText(file))) {
    if (line == "%%") {
      snippets.emplace_back();
    } else {
      snippets.back() += line + "\n";
    }
  }
  return snippets;
}

// Loads the written files through the service's classifiers and reports their answers.
int evaluate(const fs::path& output, const fs::path& heldout) {
  using namespace kalvex::ml;
  auto file = [&](const char* name) { return readFileBytesAsync((output / name).string()); };
  IsCode isCode(file("code_vs_text.tflite"), file("code_vs_text_vocab.json"));
  LangClassifier language(file("lang_classifier.tflite"), file("lang_classifier_vocab.json"));
  isCode.booted().get();
  language.booted().get();
  int codeRight = 0, codeTotal = 0, languageRight = 0, languageTotal = 0;
  for (const auto& path : sortedFiles(heldout)) {
    std::string label = path.stem().string();
    bool text = label == "text";
    for (const auto& snippet : heldoutSnippets(path)) {
      if (label != "md") {
        bool judged = *isCode.classify(snippet).isCode;
        ++codeTotal;
        codeRight += judged != text;
        if (judged == text) std::printf("code-or-text wrong (%s): %.60s\n", label.c_str(), snippet.c_str());
      }
      if (text) continue;
      auto answer = *language.classify(snippet).language;
      ++languageTotal;
      languageRight += answer == convertExtToString(label);
      if (answer != convertExtToString(label)) {
        std::printf("language wrong (%s as %s): %.50s\n", label.c_str(), answer.c_str(), snippet.c_str());
      }
    }
  }
  std::printf("held out: code-or-text %d/%d, language %d/%d\n", codeRight, codeTotal, languageRight, languageTotal);
  return 0;
}

Document documentOf(const std::string& text) { return Document{splitLines(text)}; }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // --only MODEL trains and writes one of the two models (for trying settings on one of them).
  // --threads N makes the samples on N threads (the result is the same for any N).
  // --uncalibrated DIR also writes the language model as trained, before its decision is moved
  // (for comparing the two on the held-out projects, when the settings move it).
  // --seed N trains the language model from another seed than the recipe's (for comparing recipes
  // over several seeds); --move-decision moves its decision even where the recipe leaves it, and
  // --move-pair A,B moves only that pair's, on short selections; --prior-scale S moves it S of the
  // way towards the prior instead of the recipe's share (0: not at all); --prior-sampling P draws
  // each epoch's samples of a label in proportion to the prior to the power P (0.5: its square root).
  std::string only, uncalibrated;
  Settings language = kLanguage;
  while (!args.empty()) {
    if (args[0] == "--move-decision") {
      language.movesDecision = true;
      args.erase(args.begin());
      continue;
    }
    if (args.size() < 2 || (args[0] != "--only" && args[0] != "--threads" && args[0] != "--uncalibrated" && args[0] != "--seed" &&
                            args[0] != "--move-pair" && args[0] != "--prior-scale" && args[0] != "--prior-sampling"))
      break;
    if (args[0] == "--prior-sampling") language.priorSampling = std::strtof(args[1].c_str(), nullptr);
    if (args[0] == "--prior-scale") language.priorScale = std::strtof(args[1].c_str(), nullptr);
    if (args[0] == "--only") only = args[1];
    if (args[0] == "--uncalibrated") uncalibrated = args[1];
    if (args[0] == "--threads") threadCount = std::clamp(std::atoi(args[1].c_str()), 1, 3);
    if (args[0] == "--seed") language.seed = static_cast<std::uint32_t>(std::strtoul(args[1].c_str(), nullptr, 10));
    if (args[0] == "--move-pair") {
      auto comma = args[1].find(',');
      language.movedPair = {args[1].substr(0, comma), comma == std::string::npos ? "" : args[1].substr(comma + 1)};
    }
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != 2 && args.size() != 3) {
    std::fprintf(stderr,
                 "usage: train_models [--only code_vs_text|lang_classifier] [--threads N] [--uncalibrated DIR] [--seed N] [--move-decision] [--move-pair A,B] "
                 "[--prior-scale S] [--prior-sampling P] "
                 "CORPUS_DIR OUTPUT_DIR [HELDOUT_DIR]\n");
    return 2;
  }
  DecisionMove decisionMove;
  try {
    decisionMove = decisionMoveOf(language);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  fs::path corpusDir = args[0];
  fs::path output = args[1];
  // Made before training, so that a folder that cannot be made fails the run at once.
  fs::create_directories(output);
  if (!uncalibrated.empty()) fs::create_directories(uncalibrated);

  // The manifest beside the corpus names each file's package (gather_corpus.mjs).
  std::map<std::string, std::string> projectOf;
  for (const auto& row : splitLines(readText(corpusDir.parent_path() / "manifest.tsv"))) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = row.find('\t', start)) != std::string::npos; start = tab + 1) fields.push_back(row.substr(start, tab - start));
    fields.push_back(row.substr(start));
    if (fields.size() == 7) projectOf[fields[6]] = fields[3];
  }
  auto collect = [&](const fs::path& relative) {
    Collection collection;
    std::map<std::string, std::vector<std::size_t>> groups;
    for (const auto& f : sortedFiles(corpusDir / relative)) {
      auto file = (corpusDir.filename() / relative / f.filename()).string();
      auto project = projectOf.find(file);
      groups[project == projectOf.end() ? f.filename().string() : project->second].push_back(collection.docs.size());
      collection.docs.push_back(documentOf(readText(f)));
    }
    for (auto& [name, members] : groups) {
      collection.draws.insert(collection.draws.end(), name == kHandWrittenPackage ? kHandWrittenWeight : 1, collection.projects.size());
      collection.projects.push_back(std::move(members));
    }
    std::printf("%s: %zu files from %zu projects\n", relative.c_str(), collection.docs.size(), collection.projects.size());
    return collection;
  };
  Corpus corpus;
  for (auto label : kalvex::ml::kLanguageLabels) {
    corpus.code.push_back(collect(fs::path("code") / std::string(label)));
    if (corpus.code.back().docs.empty()) {
      std::fprintf(stderr, "no samples for %s\n", std::string(label).c_str());
      return 1;
    }
  }
  // Pages embed scripts and style sheets: a window wholly inside one learns its own language.
  auto labelIndex = [](std::string_view label) {
    return static_cast<int>(std::find(kalvex::ml::kLanguageLabels.begin(), kalvex::ml::kLanguageLabels.end(), label) -
                            kalvex::ml::kLanguageLabels.begin());
  };
  std::size_t pageLines = 0, embedded = 0;
  for (auto& doc : corpus.code[static_cast<std::size_t>(labelIndex("html"))].docs) {
    doc.embedded = embeddedLines(doc.lines, labelIndex("js"), labelIndex("css"));
    pageLines += doc.lines.size();
    embedded += static_cast<std::size_t>(std::count_if(doc.embedded.begin(), doc.embedded.end(), [](int l) { return l >= 0; }));
  }
  std::printf("code/html: %zu of %zu lines inside inline scripts and style sheets\n", embedded, pageLines);
  corpus.prose = collect("text");
  if (corpus.prose.docs.empty()) {
    std::fprintf(stderr, "no prose in %s\n", (corpusDir / "text").c_str());
    return 1;
  }

  // One model after the other; each spreads its sample-making over a few threads.
  if (only.empty() || only == kCodeVsText.name) {
    auto isCode = train(kCodeVsText, [&](std::uint32_t seed, int n, const Vocabulary* v) {
      return chunkSamples(corpus, kCodeVsText.markdownIsCode, seed, n, v, kLearntPageSizes);
    }, 1);
    calibrate(isCode, corpus, kCodeVsText.markdownIsCode, kCodeVsText.seed + 77);
    writeModel(output, kCodeVsText, isCode);
    writeCheck(output, kCodeVsText, isCode);
  }
  if (only.empty() || only == language.name) {
    auto model = train(language, [&](std::uint32_t seed, int n, const Vocabulary* v) {
      // The vocabulary is chosen from every label alike (no n-grams given), whatever the sampling.
      return languageSamples(corpus, seed, n, v, kLearntSelectionSizes, v ? language.priorSampling : 0.0f);
    },
                       static_cast<int>(kalvex::ml::kLanguageLabels.size()));
    if (!uncalibrated.empty()) writeModel(uncalibrated, language, model);
    if (language.movesDecision || !language.movedPair.empty()) calibrateLanguage(model, corpus, language.seed + 77, decisionMove);
    if (language.priorScale != 0.0f) moveTowardsPrior(model, language.priorScale);
    writeModel(output, language, model);
    writeCheck(output, language, model);
  }
  return args.size() == 3 && only.empty() ? evaluate(output, args[2]) : 0;
}
