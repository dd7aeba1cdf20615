// Trains the two on-device classifiers from the corpus in this folder and writes their model and
// vocabulary files:
//
//   train_models CORPUS_DIR OUTPUT_DIR [HELDOUT_DIR]
//
// HELDOUT_DIR holds snippets that are not trained on (<label>.txt and text.txt, snippets
// separated by lines of "%%"); the written files are loaded by the service's own classifiers and
// their answers on these snippets are reported.
//
// OUTPUT_DIR also receives <model>.check.json: token rows with the trainer's outputs, which
// check_with_oracle.mjs runs in the reference runtime.
//
// CORPUS_DIR/code/<label>/*  source files per language label, CORPUS_DIR/text/*  plain prose.
// Both models are a bag of character n-grams: token ids -> embedding rows -> mean -> a hidden
// RELU layer -> LOGISTIC (probability that a chunk is plain text) or SOFTMAX over the 30
// language labels. The n-grams are made by the service's own preprocessing, so training and
// classification see the same features. Everything random comes from one seeded generator and
// files are read in sorted order: the same corpus gives the same files, byte for byte.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "common/json.h"
#include "ml/models/is_code.h"
#include "ml/models/lang_classifier.h"
#include "ml/models/language_labels.h"
#include "ml/preprocessing/text_normalization.h"
#include "ml/tokenizers/char_ngram.h"
#include "tflite_writer.h"

namespace fs = std::filesystem;
using namespace model_training;

namespace {

constexpr std::uint32_t kSeed = 20261214;

struct Settings {
  const char* name;
  std::size_t vocabularySize;  // n-grams kept, most frequent first
  int embedding;               // width of an embedding row
  int hidden;                  // units of the hidden layer
  int epochs;
  float learningRate;
};

constexpr Settings kCodeVsText{"code_vs_text", 8000, 16, 32, 6, 0.03f};
constexpr Settings kLanguage{"lang_classifier", 20000, 32, 64, 12, 0.1f};

// One n-gram in this many is made unknown while training, so the unknown row learns to carry
// little weight.
constexpr std::size_t kUnknownEvery = 5;
// Language snippets: runs of 2 to 61 whole lines, about the same number for every label.
constexpr std::size_t kShortestSnippet = 2;
constexpr std::size_t kSnippetSpread = 60;
constexpr int kSnippetsPerLabel = 3000;
// Code-or-text chunks per label (code) and in all (text).
constexpr int kChunksPerLabel = 4000;
constexpr int kTextChunks = 4000 * 29 * 2;

// Token ids 0 (never used) and 1 (unknown n-gram) come before the vocabulary.
constexpr int kFirstId = 2;

// A small deterministic generator: the same numbers on every platform.
class Random {
 public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(engine_() % n); }
  float unit() { return static_cast<float>(engine_() >> 8) / static_cast<float>(1u << 24); }
  float symmetric(float scale) { return (unit() * 2.0f - 1.0f) * scale; }
  template <typename T>
  void shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[below(i)]);
  }

 private:
  std::mt19937 engine_;
};

struct Sample {
  std::vector<std::string> grams;
  int label;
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

// Chunks as the code-or-text classifier sees them: windows of the normalized text, mostly of
// the full 100 units, some shorter (the last chunk of a text, or a short text).
void addChunks(const std::string& text, int label, int count, Random& random, std::vector<Sample>& out) {
  std::u16string normalized = kalvex::ml::removeWhitespaceAndLower(kalvex::ml::toUtf16(text));
  if (normalized.size() < 2) return;
  for (int i = 0; i < count; ++i) {
    std::size_t length = random.below(4) == 0 ? 2 + random.below(99) : kalvex::ml::IsCode::kChunkLength;
    length = std::min(length, normalized.size());
    std::size_t start = random.below(normalized.size() - length + 1);
    auto grams = kalvex::ml::bigramsThenTrigrams(std::u16string_view(normalized).substr(start, length),
                                                 kalvex::ml::IsCode::kTokenLimit);
    if (!grams.empty()) out.push_back({std::move(grams), label});
  }
}

// Snippets as users save them: runs of whole lines.
void addSnippets(const std::string& text, int label, int count, Random& random, std::vector<Sample>& out) {
  auto lines = splitLines(text);
  for (int i = 0; i < count; ++i) {
    std::size_t length = std::min(lines.size(), kShortestSnippet + random.below(kSnippetSpread));
    std::size_t start = random.below(lines.size() - length + 1);
    std::string snippet;
    for (std::size_t k = start; k < start + length; ++k) snippet += lines[k] + "\n";
    auto grams = kalvex::ml::bigramsThenTrigrams(kalvex::ml::toUtf16(snippet), kalvex::ml::LangClassifier::kTokenLimit);
    if (!grams.empty()) out.push_back({std::move(grams), label});
  }
}

// The most frequent n-grams (ties by text), numbered from kFirstId.
std::map<std::string, int> buildVocabulary(const std::vector<Sample>& samples, std::size_t size) {
  std::map<std::string, std::size_t> counts;
  for (const auto& s : samples) {
    for (const auto& g : s.grams) ++counts[g];
  }
  std::vector<std::pair<std::string, std::size_t>> ranked(counts.begin(), counts.end());
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::map<std::string, int> vocabulary;
  for (std::size_t i = 0; i < ranked.size() && i < size; ++i) {
    if (ranked[i].second < 2) break;
    vocabulary[ranked[i].first] = kFirstId + static_cast<int>(i);
  }
  return vocabulary;
}

struct Network {
  int rows, depth, hidden, classes;
  std::vector<float> embedding, w1, b1, w2, b2;

  Network(int rows_, int depth_, int hidden_, int classes_, Random& random)
      : rows(rows_), depth(depth_), hidden(hidden_), classes(classes_),
        embedding(static_cast<std::size_t>(rows * depth)), w1(static_cast<std::size_t>(hidden * depth)),
        b1(static_cast<std::size_t>(hidden), 0.0f), w2(static_cast<std::size_t>(classes * hidden)),
        b2(static_cast<std::size_t>(classes), 0.0f) {
    for (auto& v : embedding) v = random.symmetric(0.5f);
    for (auto& v : w1) v = random.symmetric(std::sqrt(6.0f / static_cast<float>(depth + hidden)));
    for (auto& v : w2) v = random.symmetric(std::sqrt(6.0f / static_cast<float>(hidden + classes)));
  }

  // Forward pass; fills the pooled row, hidden activations and output probabilities.
  void forward(const std::vector<int>& ids, std::vector<float>& pooled, std::vector<float>& h,
               std::vector<float>& out) const {
    pooled.assign(static_cast<std::size_t>(depth), 0.0f);
    for (int id : ids) {
      for (int d = 0; d < depth; ++d) pooled[static_cast<std::size_t>(d)] += embedding[static_cast<std::size_t>(id * depth + d)];
    }
    for (auto& v : pooled) v /= static_cast<float>(ids.size());
    h.assign(static_cast<std::size_t>(hidden), 0.0f);
    for (int u = 0; u < hidden; ++u) {
      float sum = b1[static_cast<std::size_t>(u)];
      for (int d = 0; d < depth; ++d) sum += w1[static_cast<std::size_t>(u * depth + d)] * pooled[static_cast<std::size_t>(d)];
      h[static_cast<std::size_t>(u)] = std::max(0.0f, sum);
    }
    out.assign(static_cast<std::size_t>(classes), 0.0f);
    for (int c = 0; c < classes; ++c) {
      float sum = b2[static_cast<std::size_t>(c)];
      for (int u = 0; u < hidden; ++u) sum += w2[static_cast<std::size_t>(c * hidden + u)] * h[static_cast<std::size_t>(u)];
      out[static_cast<std::size_t>(c)] = sum;
    }
    if (classes == 1) {
      out[0] = 1.0f / (1.0f + std::exp(-out[0]));
    } else {
      float top = *std::max_element(out.begin(), out.end());
      float total = 0.0f;
      for (auto& v : out) total += (v = std::exp(v - top));
      for (auto& v : out) v /= total;
    }
  }

  // One stochastic gradient step on cross-entropy; returns the sample's loss.
  float step(const std::vector<int>& ids, int label, float rate) {
    std::vector<float> pooled, h, out;
    forward(ids, pooled, h, out);
    std::vector<float> dz(static_cast<std::size_t>(classes));
    float loss;
    if (classes == 1) {
      dz[0] = out[0] - static_cast<float>(label);
      float p = std::clamp(out[0], 1e-7f, 1.0f - 1e-7f);
      loss = label ? -std::log(p) : -std::log(1.0f - p);
    } else {
      for (int c = 0; c < classes; ++c) dz[static_cast<std::size_t>(c)] = out[static_cast<std::size_t>(c)] - (c == label ? 1.0f : 0.0f);
      loss = -std::log(std::max(out[static_cast<std::size_t>(label)], 1e-7f));
    }
    std::vector<float> dh(static_cast<std::size_t>(hidden), 0.0f);
    for (int c = 0; c < classes; ++c) {
      for (int u = 0; u < hidden; ++u) {
        auto k = static_cast<std::size_t>(c * hidden + u);
        dh[static_cast<std::size_t>(u)] += w2[k] * dz[static_cast<std::size_t>(c)];
        w2[k] -= rate * dz[static_cast<std::size_t>(c)] * h[static_cast<std::size_t>(u)];
      }
      b2[static_cast<std::size_t>(c)] -= rate * dz[static_cast<std::size_t>(c)];
    }
    std::vector<float> dPooled(static_cast<std::size_t>(depth), 0.0f);
    for (int u = 0; u < hidden; ++u) {
      if (h[static_cast<std::size_t>(u)] <= 0.0f) continue;
      float g = dh[static_cast<std::size_t>(u)];
      for (int d = 0; d < depth; ++d) {
        auto k = static_cast<std::size_t>(u * depth + d);
        dPooled[static_cast<std::size_t>(d)] += w1[k] * g;
        w1[k] -= rate * g * pooled[static_cast<std::size_t>(d)];
      }
      b1[static_cast<std::size_t>(u)] -= rate * g;
    }
    // The mean spreads the gradient evenly over the rows used; embeddings learn faster.
    float share = rate * 4.0f / static_cast<float>(ids.size());
    for (int id : ids) {
      for (int d = 0; d < depth; ++d) {
        embedding[static_cast<std::size_t>(id * depth + d)] -= share * dPooled[static_cast<std::size_t>(d)];
      }
    }
    return loss;
  }
};

std::vector<int> idsOf(const std::vector<std::string>& grams, const std::map<std::string, int>& vocabulary) {
  std::vector<int> ids;
  for (const auto& g : grams) {
    auto found = vocabulary.find(g);
    ids.push_back(found == vocabulary.end() ? 1 : found->second);
  }
  return ids;
}

Network train(const Settings& settings, std::vector<Sample>& samples, const std::map<std::string, int>& vocabulary,
              int classes, Random& random) {
  Network net(kFirstId + static_cast<int>(vocabulary.size()), settings.embedding, settings.hidden, classes, random);
  std::vector<std::vector<int>> ids;
  for (const auto& s : samples) ids.push_back(idsOf(s.grams, vocabulary));
  std::vector<std::size_t> order(samples.size());
  std::iota(order.begin(), order.end(), 0);
  for (int epoch = 0; epoch < settings.epochs; ++epoch) {
    random.shuffle(order);
    double total = 0;
    std::size_t correct = 0;
    float rate = settings.learningRate * (1.0f - static_cast<float>(epoch) / static_cast<float>(settings.epochs));
    for (auto i : order) {
      auto input = ids[i];
      for (auto& id : input) {
        if (random.below(kUnknownEvery) == 0) id = 1;
      }
      total += net.step(input, samples[i].label, rate);
      std::vector<float> pooled, h, out;
      net.forward(ids[i], pooled, h, out);
      int predicted = classes == 1 ? (out[0] > 0.5f ? 1 : 0)
                                   : static_cast<int>(std::max_element(out.begin(), out.end()) - out.begin());
      correct += predicted == samples[i].label;
    }
    std::printf("%s epoch %d: loss %.4f, training accuracy %.4f\n", settings.name, epoch + 1,
                total / static_cast<double>(samples.size()),
                static_cast<double>(correct) / static_cast<double>(samples.size()));
  }
  return net;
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
      {"hidden_weights", kFileFloat32, {net.hidden, net.depth}, {}, floatBytes(net.w1)},
      {"hidden_bias", kFileFloat32, {net.hidden}, {}, floatBytes(net.b1)},
      {"hidden", kFileFloat32, {1, net.hidden}, {}, {}},
      {"output_weights", kFileFloat32, {net.classes, net.hidden}, {}, floatBytes(net.w2)},
      {"output_bias", kFileFloat32, {net.classes}, {}, floatBytes(net.b2)},
      {"logits", kFileFloat32, {1, net.classes}, {}, {}},
      {net.classes == 1 ? "text_probability" : "language_scores", kFileFloat32, {1, net.classes}, {}, {}},
  };
  model.operators = {
      withCast({kOpCast, {0}, {1}}, kFileFloat32, kFileInt32),
      withGather({kOpGather, {2, 1}, {3}}, 0),
      withReducer({kOpMean, {3, 4}, {5}}, false),
      withFullyConnected({kOpFullyConnected, {5, 6, 7}, {8}}, 1),
      withFullyConnected({kOpFullyConnected, {8, 9, 10}, {11}}, 0),
      net.classes == 1 ? OperatorDef{kOpLogistic, {11}, {12}} : withSoftmax({kOpSoftmax, {11}, {12}}, 1.0f),
  };
  model.inputs = {0};
  model.outputs = {12};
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
void writeCheck(const fs::path& output, const Settings& settings, const Network& net, const std::vector<Sample>& samples,
                const std::map<std::string, int>& vocabulary) {
  kalvex::Json runs = kalvex::Json::array();
  kalvex::Json expected = kalvex::Json::array();
  for (std::size_t i = 0; i < samples.size(); i += std::max<std::size_t>(1, samples.size() / 16)) {
    auto ids = idsOf(samples[i].grams, vocabulary);
    std::vector<float> pooled, h, out;
    net.forward(ids, pooled, h, out);
    runs.push_back(ids);
    expected.push_back(out);
  }
  writeFile(output / (std::string(settings.name) + ".check.json"),
            kalvex::dumpJson(kalvex::Json{{"runs", runs}, {"expected", expected}}));
}

void writeModel(const fs::path& output, const Settings& settings, const Network& net,
                const std::map<std::string, int>& vocabulary) {
  auto bytes = modelFile(net);
  writeFile(output / (std::string(settings.name) + ".tflite"), std::string(bytes.begin(), bytes.end()));
  kalvex::Json json = kalvex::Json::object();
  std::vector<std::pair<int, std::string>> byId;
  for (const auto& [gram, id] : vocabulary) byId.emplace_back(id, gram);
  std::sort(byId.begin(), byId.end());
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: train_models CORPUS_DIR OUTPUT_DIR [HELDOUT_DIR]\n");
    return 2;
  }
  fs::path corpus = argv[1];
  fs::path output = argv[2];
  Random random(kSeed);

  std::vector<std::pair<int, std::string>> code;  // language index, file text
  for (std::size_t label = 0; label < kalvex::ml::kLanguageLabels.size(); ++label) {
    auto files = sortedFiles(corpus / "code" / std::string(kalvex::ml::kLanguageLabels[label]));
    if (files.empty()) {
      std::fprintf(stderr, "no samples for %s\n", std::string(kalvex::ml::kLanguageLabels[label]).c_str());
      return 1;
    }
    for (const auto& f : files) code.emplace_back(static_cast<int>(label), readText(f));
  }
  std::vector<std::string> prose;
  for (const auto& f : sortedFiles(corpus / "text")) prose.push_back(readText(f));

  // Code or text: label 1 is plain text (the model's output is the probability of text).
  // Markdown is prose with marks, so it is left out of both classes.
  std::vector<Sample> chunks;
  std::map<int, int> filesPerLabel;
  for (const auto& [label, text] : code) ++filesPerLabel[label];
  auto share = [](int total, std::size_t files) { return std::max(1, static_cast<int>((total + files - 1) / std::max<std::size_t>(files, 1))); };
  for (const auto& [label, text] : code) {
    if (kalvex::ml::kLanguageLabels[static_cast<std::size_t>(label)] != "md") {
      addChunks(text, 0, share(kChunksPerLabel, static_cast<std::size_t>(filesPerLabel[label])), random, chunks);
    }
  }
  for (const auto& text : prose) addChunks(text, 1, share(kTextChunks, prose.size()), random, chunks);
  auto chunkVocabulary = buildVocabulary(chunks, kCodeVsText.vocabularySize);
  auto isCode = train(kCodeVsText, chunks, chunkVocabulary, 1, random);
  writeModel(output, kCodeVsText, isCode, chunkVocabulary);
  writeCheck(output, kCodeVsText, isCode, chunks, chunkVocabulary);

  // Language: the same number of snippets for every label, whatever its file count.
  std::vector<Sample> snippets;
  for (const auto& [label, text] : code) {
    addSnippets(text, label, share(kSnippetsPerLabel, static_cast<std::size_t>(filesPerLabel[label])), random, snippets);
  }
  auto languageVocabulary = buildVocabulary(snippets, kLanguage.vocabularySize);
  auto language = train(kLanguage, snippets, languageVocabulary, static_cast<int>(kalvex::ml::kLanguageLabels.size()), random);
  writeModel(output, kLanguage, language, languageVocabulary);
  writeCheck(output, kLanguage, language, snippets, languageVocabulary);
  return argc == 4 ? evaluate(output, argv[3]) : 0;
}
