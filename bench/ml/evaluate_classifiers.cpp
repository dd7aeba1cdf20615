// Accuracy of the two classifiers on the projects held out of the training corpus (see
// tools/model_training/gather_corpus.mjs), cut the way users save a selection:
//
//   evaluate_classifiers [--trained-in MANIFEST] ASSETS_DIR CORPUS_DIR [SNIPPETS_JSON]
//
// CORPUS_DIR holds heldout/code/<label>/*, heldout/text/* and manifest.tsv (which names each
// file's project). Snippets are windows of whole lines in four sizes, 1-3, 3-8, 8-30 and 30-60
// lines; a label's snippets of one size take its held-out projects in turn, so a large project
// cannot carry the figure. Short (1-8 lines) and long (8-60 lines) are reported apart, per label,
// with the most frequent confusions. A seeded generator cuts them, so every run sees the same.
//
// --trained-in MANIFEST leaves out the held-out projects that MANIFEST (another corpus's) lists
// as trained on: models trained on an older corpus are then compared on projects neither saw.
// SNIPPETS_JSON receives the snippets with our answers and the language prior, for
// compare_languagedetection.mjs.
// --prior-scales S,... also judges the answers moved by each S times the prior's logarithm (as
// an output bias would move them), beside the balanced and prior-weighted top-1 of each.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/json.h"
#include "ml/models/is_code.h"
#include "ml/models/lang_classifier.h"
#include "ml/models/language_labels.h"
#include "language_prior.h"
#include "markdown_markup.h"
#include "plain_prose.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kSeed = 20261214;

struct Window {
  const char* name;
  std::size_t shortest, longest;  // lines with content at both ends
  bool isShort;
};
constexpr std::array<Window, 4> kWindows{{{"1-3", 1, 3, true}, {"3-8", 3, 8, true}, {"8-30", 8, 30, false}, {"30-60", 30, 60, false}}};
constexpr std::size_t kSnippetsPerWindow = 60;  // per label (and for prose)
// A selection of a line or two is only worth judging when it holds a little code: a lone "}" is not.
constexpr std::size_t kLeastVisibleCharacters = 12;
constexpr int kTriesPerSnippet = 30;

struct Snippet {
  std::string label;  // language label, or "text"
  std::string project;
  std::size_t window;  // index into kWindows
  std::string text;
};

// The language model's answer on one held-out snippet: its scores, so the decision can be judged
// again with the output moved towards the prior.
struct Judged {
  std::size_t label;  // index into kLanguageLabels
  std::size_t window;
  std::vector<double> scores;
};

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> splitOn(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r\f\v") == std::string::npos; }

// The manifest's rows of one split: corpus file -> project. A project is a package whatever its
// version, as gather_corpus.mjs counts it.
struct ManifestRow {
  std::string label, split, project, file;
};

std::vector<ManifestRow> readManifest(const fs::path& path) {
  std::vector<ManifestRow> rows;
  for (const auto& line : splitOn(readText(path), '\n')) {
    auto f = splitOn(line, '\t');
    if (f.size() != 7 || f[0] == "label") continue;
    std::string package = f[2] == "npm" || f[2] == "git" ? f[3].substr(0, f[3].rfind('@')) : f[3];
    std::string registry = f[2] == "deb-src" ? "deb" : f[2];
    rows.push_back({f[0], f[1], registry + ":" + package, f[6]});
  }
  return rows;
}

struct Project {
  std::string name;
  std::vector<std::vector<std::string>> files;  // lines of each file
};

// One window of a file: a run of whole lines whose first and last hold content, or nothing when
// this try does not fit the window's size.
std::optional<std::string> cutWindow(const std::vector<std::string>& lines, const Window& window, std::mt19937& random) {
  if (lines.size() < window.shortest) return std::nullopt;
  std::size_t length = window.shortest + random() % (window.longest - window.shortest + 1);
  length = std::min(length, lines.size());
  std::size_t start = random() % (lines.size() - length + 1);
  std::size_t end = start + length;
  while (start < end && blank(lines[start])) ++start;
  while (end > start && blank(lines[end - 1])) --end;
  if (end - start < window.shortest) return std::nullopt;
  std::string text;
  std::size_t visible = 0;
  for (std::size_t k = start; k < end; ++k) {
    text += lines[k] + "\n";
    for (char c : lines[k]) visible += c != ' ' && c != '\t' && c != '\r';
  }
  if (visible < kLeastVisibleCharacters) return std::nullopt;
  return text;
}

// kSnippetsPerWindow snippets of each window size from one label's held-out projects, the
// projects taken in turn and a file of the project drawn for each snippet.
std::vector<Snippet> cutSnippets(const std::string& label, const std::vector<Project>& projects, std::mt19937& random) {
  std::vector<Snippet> out;
  if (projects.empty()) return out;
  for (std::size_t w = 0; w < kWindows.size(); ++w) {
    std::size_t made = 0;
    for (std::size_t turn = 0; made < kSnippetsPerWindow && turn < kSnippetsPerWindow * 4; ++turn) {
      const auto& project = projects[turn % projects.size()];
      for (int attempt = 0; attempt < kTriesPerSnippet; ++attempt) {
        const auto& lines = project.files[random() % project.files.size()];
        if (auto text = cutWindow(lines, kWindows[w], random)) {
          out.push_back({label, project.name, w, std::move(*text)});
          ++made;
          break;
        }
      }
    }
  }
  return out;
}

double microsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

struct Tally {
  int total = 0, right = 0;
  std::map<std::string, int> mistakes;  // display name of the wrong answer -> count

  void add(bool ok, const std::string& answer) {
    ++total;
    right += ok;
    if (!ok) ++mistakes[answer];
  }
  void merge(const Tally& other) {
    total += other.total;
    right += other.right;
    for (const auto& [answer, count] : other.mistakes) mistakes[answer] += count;
  }
  std::string percent() const {
    if (total == 0) return "-";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f%%", 100.0 * right / total);
    return buffer;
  }
  std::string worst() const {
    auto top = std::max_element(mistakes.begin(), mistakes.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return top == mistakes.end() ? "" : top->first + " (" + std::to_string(top->second) + ")";
  }
};

struct CodeOrText {
  int codeTotal = 0, codeRight = 0, proseTotal = 0, proseRight = 0;
};

constexpr std::size_t kLabels = kalvex::ml::kLanguageLabels.size();
// Per window, per label, how often each label was the answer.
using Confusion = std::array<std::array<std::array<int, kLabels>, kLabels>, kWindows.size()>;

// The answers with each label's score moved by scale times the prior's centred logarithm (0: as
// the model answers), as an output bias would move them.
Confusion confusionOf(const std::vector<Judged>& judged, double scale) {
  auto shift = model_training::centredLogPrior();
  Confusion confusion{};
  for (const auto& j : judged) {
    std::size_t best = 0;
    double top = -std::numeric_limits<double>::infinity();
    for (std::size_t c = 0; c < kLabels; ++c) {
      double v = std::log(std::max(j.scores[c], 1e-12)) + scale * shift[c];
      if (v > top) {
        top = v;
        best = c;
      }
    }
    ++confusion[j.window][j.label][best];
  }
  return confusion;
}

// Right and all answers of one label over some windows, and how often it was taken for another.
struct LabelCount {
  int right = 0, total = 0;
};

LabelCount countOf(const Confusion& confusion, std::size_t label, const std::vector<std::size_t>& windows, std::size_t answer) {
  LabelCount count;
  for (auto w : windows) {
    for (std::size_t c = 0; c < kLabels; ++c) count.total += confusion[w][label][c];
    count.right += confusion[w][label][answer];
  }
  return count;
}

std::size_t labelIndex(std::string_view label) {
  return static_cast<std::size_t>(std::find(kalvex::ml::kLanguageLabels.begin(), kalvex::ml::kLanguageLabels.end(), label) -
                                  kalvex::ml::kLanguageLabels.begin());
}

// Balanced top-1 (every label's snippets counted alike, as the table above) and prior-weighted
// top-1 (each label's top-1 weighed by its prior) over some windows.
std::pair<double, double> topOne(const Confusion& confusion, const std::vector<std::size_t>& windows) {
  static const auto prior = model_training::languagePrior();
  int right = 0, total = 0;
  double weighted = 0, weights = 0;
  for (std::size_t l = 0; l < kLabels; ++l) {
    auto count = countOf(confusion, l, windows, l);
    if (count.total == 0) continue;
    right += count.right;
    total += count.total;
    weighted += prior[l] * count.right / count.total;
    weights += prior[l];
  }
  return {total ? 100.0 * right / total : 0.0, weights > 0 ? 100.0 * weighted / weights : 0.0};
}

// One row of figures for the trainer's table of runs: balanced / prior-weighted top-1 by window,
// short and long, then Markdown and the close pairs (each label's top-1 and how often it was taken
// for the other), short / long.
void printFigures(const Confusion& confusion, double scale) {
  const std::vector<std::vector<std::size_t>> spans{{0}, {1}, {2}, {3}, {0, 1}, {2, 3}};
  std::printf("%5.2f ", scale);
  for (const auto& span : spans) {
    auto [balanced, weighted] = topOne(confusion, span);
    std::printf(" %5.1f/%5.1f", balanced, weighted);
  }
  auto percent = [](LabelCount c) { return c.total ? 100.0 * c.right / c.total : 0.0; };
  auto md = labelIndex("md");
  std::printf("   md %5.1f/%5.1f", percent(countOf(confusion, md, {0, 1}, md)), percent(countOf(confusion, md, {2, 3}, md)));
  for (auto [a, b] : std::vector<std::pair<const char*, const char*>>{{"js", "ts"}, {"ts", "js"}, {"c", "cpp"}, {"cpp", "c"}, {"dart", "js"}}) {
    auto la = labelIndex(a), lb = labelIndex(b);
    auto shortOnes = countOf(confusion, la, {0, 1}, la), longOnes = countOf(confusion, la, {2, 3}, la);
    std::printf("   %s %4.1f/%4.1f (%s %d/%d)", a, percent(shortOnes), percent(longOnes), b, countOf(confusion, la, {0, 1}, lb).right,
                countOf(confusion, la, {2, 3}, lb).right);
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::set<std::string> trainedElsewhere;
  std::vector<double> priorScales{0.0};
  while (args.size() >= 2 && (args[0] == "--trained-in" || args[0] == "--prior-scales")) {
    if (args[0] == "--trained-in") {
      for (const auto& row : readManifest(args[1])) {
        if (row.split == "train") trainedElsewhere.insert(row.project);
      }
    } else {
      priorScales.clear();
      for (const auto& part : splitOn(args[1], ',')) priorScales.push_back(std::strtod(part.c_str(), nullptr));
    }
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != 2 && args.size() != 3) {
    std::fprintf(stderr, "usage: evaluate_classifiers [--trained-in MANIFEST] [--prior-scales S,...] ASSETS_DIR CORPUS_DIR [SNIPPETS_JSON]\n");
    return 2;
  }
  using namespace kalvex::ml;
  fs::path assets = args[0];
  fs::path corpus = args[1];
  auto file = [&](const char* name) { return readFileBytesAsync((assets / name).string()); };
  IsCode isCode(file("code_vs_text.tflite"), file("code_vs_text_vocab.json"));
  LangClassifier language(file("lang_classifier.tflite"), file("lang_classifier_vocab.json"));
  isCode.booted().get();
  language.booted().get();

  // label -> project -> files, in the manifest's order (sorted by project name).
  std::map<std::string, std::map<std::string, Project>> heldout;
  std::set<std::string> leftOut;
  for (const auto& row : readManifest(corpus / "manifest.tsv")) {
    if (row.split != "heldout") continue;
    if (trainedElsewhere.count(row.project)) {
      leftOut.insert(row.project);
      continue;
    }
    auto& project = heldout[row.label][row.project];
    project.name = row.project;
    project.files.push_back(splitOn(readText(corpus / row.file), '\n'));
  }
  if (!leftOut.empty()) {
    std::printf("left out, trained on by the other corpus:");
    for (const auto& p : leftOut) std::printf(" %s", p.c_str());
    std::printf("\n\n");
  }

  std::mt19937 random(kSeed);
  std::vector<Snippet> snippets;
  std::vector<std::string> labels(kLanguageLabels.begin(), kLanguageLabels.end());
  labels.push_back("text");
  std::map<std::string, std::size_t> projectCount;
  for (const auto& label : labels) {
    std::vector<Project> projects;
    for (auto& [name, project] : heldout[label]) projects.push_back(std::move(project));
    projectCount[label] = projects.size();
    auto cut = cutSnippets(label, projects, random);
    snippets.insert(snippets.end(), cut.begin(), cut.end());
  }

  // tallies[label][window]
  std::map<std::string, std::array<Tally, kWindows.size()>> tallies;
  std::array<CodeOrText, kWindows.size()> codeOrText;
  std::array<CodeOrText, kWindows.size()> markdown;  // marked up: named Markdown; plain: named text
  std::array<CodeOrText, kWindows.size()> unmarkedProse;  // prose without Markdown's marks
  std::array<CodeOrText, kWindows.size()> plainProse;     // without marks of any kind or examples
  std::vector<Judged> judged;
  // Per label and window: the snippets named code and then their own language, as a new asset is.
  std::map<std::string, std::array<Tally, kWindows.size()>> named;
  double languageMicros = 0, codeMicros = 0;
  int languageRuns = 0, codeRuns = 0;
  kalvex::Json written = kalvex::Json::array();
  for (const auto& s : snippets) {
    kalvex::Json row{{"label", s.label}, {"project", s.project}, {"window", kWindows[s.window].name},
                     {"short", kWindows[s.window].isShort}, {"text", s.text}};
    bool code = false;
    // Markdown is judged apart: marked up it is Markdown, plain it reads as text.
    if (s.label == "md") {
      bool marked = model_training::hasMarkdownMarkup(s.text);
      bool judged = *isCode.classify(s.text).isCode;
      code = judged;
      auto& m = markdown[s.window];
      if (marked) {
        ++m.codeTotal;
        m.codeRight += judged && *language.classify(s.text).language == "Markdown";
      } else {
        ++m.proseTotal;
        m.proseRight += !judged;
      }
      row["isCode"] = judged;
    } else {
      auto start = std::chrono::steady_clock::now();
      bool judged = *isCode.classify(s.text).isCode;
      code = judged;
      codeMicros += microsSince(start);
      ++codeRuns;
      auto& c = codeOrText[s.window];
      if (s.label == "text") {
        ++c.proseTotal;
        c.proseRight += !judged;
        auto tally = [&](CodeOrText& counts) {
          ++counts.proseTotal;
          counts.proseRight += !judged;
        };
        if (!model_training::hasMarkdownMarkup(s.text)) tally(unmarkedProse[s.window]);
        if (model_training::isPlainProse(s.text)) tally(plainProse[s.window]);
      } else {
        ++c.codeTotal;
        c.codeRight += judged;
      }
      row["isCode"] = judged;
    }
    if (s.label != "text") {
      auto start = std::chrono::steady_clock::now();
      auto result = language.classify(s.text);
      languageMicros += microsSince(start);
      ++languageRuns;
      auto answer = *result.language;
      std::vector<double> scores;
      auto distribution = kalvex::record::toJson(*result.distribution);
      for (const auto& [key, value] : distribution.items()) scores.push_back(value.get<double>());
      judged.push_back({labelIndex(s.label), s.window, std::move(scores)});
      bool right = answer == convertExtToString(s.label);
      tallies[s.label][s.window].add(right, answer);
      named[s.label][s.window].add(code && right, code ? answer : "Text");
      row["language"] = answer;
      row["languageRight"] = right;
    }
    written.push_back(std::move(row));
  }

  std::printf("language, top-1 on held-out projects, by lines in the snippet (%zu snippets a label and size)\n\n", kSnippetsPerWindow);
  std::printf("%-7s %8s", "label", "projects");
  for (const auto& w : kWindows) std::printf(" %7s", w.name);
  std::printf(" %7s %7s   %-18s %s\n", "short", "long", "short taken for", "long taken for");
  std::array<Tally, kWindows.size()> columns;
  Tally allShort, allLong;
  std::map<std::string, int> shortPairs, longPairs;
  for (auto label : kLanguageLabels) {
    const auto& t = tallies[std::string(label)];
    Tally shortOnes, longOnes;
    std::printf("%-7s %8zu", std::string(label).c_str(), projectCount[std::string(label)]);
    for (std::size_t w = 0; w < kWindows.size(); ++w) {
      std::printf(" %7s", t[w].percent().c_str());
      columns[w].merge(t[w]);
      (kWindows[w].isShort ? shortOnes : longOnes).merge(t[w]);
    }
    for (const auto& [answer, count] : shortOnes.mistakes) shortPairs[std::string(label) + " -> " + answer] += count;
    for (const auto& [answer, count] : longOnes.mistakes) longPairs[std::string(label) + " -> " + answer] += count;
    allShort.merge(shortOnes);
    allLong.merge(longOnes);
    std::printf(" %7s %7s   %-18s %s\n", shortOnes.percent().c_str(), longOnes.percent().c_str(), shortOnes.worst().c_str(),
                longOnes.worst().c_str());
  }
  std::printf("%-7s %8s", "all", "");
  for (const auto& c : columns) std::printf(" %7s", c.percent().c_str());
  std::printf(" %7s %7s\n", allShort.percent().c_str(), allLong.percent().c_str());

  auto printConfusions = [](const char* title, const std::map<std::string, int>& pairs) {
    std::vector<std::pair<int, std::string>> sorted;
    for (const auto& [pair, count] : pairs) sorted.emplace_back(count, pair);
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    std::printf("\nmost frequent confusions, %s:", title);
    for (std::size_t i = 0; i < sorted.size() && i < 20; ++i) std::printf("%s %s (%d)", i ? "," : "", sorted[i].second.c_str(), sorted[i].first);
    std::printf("\n");
  };
  printConfusions("short", shortPairs);
  printConfusions("long", longPairs);

  std::printf("\ncode or text, by lines in the snippet (prose from %zu held-out projects)\n\n%-16s", projectCount["text"], "");
  for (const auto& w : kWindows) std::printf(" %13s", w.name);
  std::printf("\n%-16s", "code -> code");
  for (const auto& c : codeOrText) std::printf(" %6d/%-6d", c.codeRight, c.codeTotal);
  std::printf("\n%-16s", "prose -> text");
  for (const auto& c : codeOrText) std::printf(" %6d/%-6d", c.proseRight, c.proseTotal);
  std::printf("\n%-16s", "(without marks)");
  for (const auto& c : unmarkedProse) std::printf(" %6d/%-6d", c.proseRight, c.proseTotal);
  std::printf("\n%-16s", "(plain prose)");
  for (const auto& c : plainProse) std::printf(" %6d/%-6d", c.proseRight, c.proseTotal);
  std::printf("\n%-16s", "md marked -> md");
  for (const auto& m : markdown) std::printf(" %6d/%-6d", m.codeRight, m.codeTotal);
  std::printf("\n%-16s", "md plain -> text");
  for (const auto& m : markdown) std::printf(" %6d/%-6d", m.proseRight, m.proseTotal);

  std::printf("\n\nbalanced / prior-weighted top-1 by lines in the snippet, the output moved by scale x the log prior\n"
              "scale         1-3         3-8        8-30       30-60       short        long   md short/long, pairs short/long "
              "(snippets taken for the other short/long)\n");
  for (double scale : priorScales) printFigures(confusionOf(judged, scale), scale);
  std::printf("\nnamed code and then its own language, as a new asset is, balanced / prior-weighted\n");
  auto priorShares = model_training::languagePrior();
  for (std::size_t w = 0; w < kWindows.size(); ++w) {
    double balanced = 0, weighted = 0, weights = 0;
    for (std::size_t l = 0; l < kLabels; ++l) {
      const auto& t = named[std::string(kLanguageLabels[l])][w];
      double rate = t.total ? static_cast<double>(t.right) / static_cast<double>(t.total) : 0.0;
      balanced += rate / static_cast<double>(kLabels);
      weighted += priorShares[l] * rate;
      weights += priorShares[l];
    }
    std::printf(" %s %.1f/%.1f", kWindows[w].name, 100 * balanced, 100 * weighted / weights);
  }
  std::printf("\n");
  std::printf("\n\nlanguage top-1: short %s, long %s, %.1f us per snippet\n", allShort.percent().c_str(), allLong.percent().c_str(),
              languageRuns ? languageMicros / languageRuns : 0.0);
  std::printf("code or text: %.1f us per snippet\n", codeRuns ? codeMicros / codeRuns : 0.0);
  if (args.size() == 3) {
    std::ofstream out(args[2], std::ios::binary);
    kalvex::Json prior = kalvex::Json::object();
    auto shares = model_training::languagePrior();
    for (std::size_t l = 0; l < kLabels; ++l) prior[std::string(kLanguageLabels[l])] = shares[l];
    out << kalvex::dumpJson(kalvex::Json{{"languageMicrosPerSnippet", languageRuns ? languageMicros / languageRuns : 0.0},
                                         {"prior", prior}, {"snippets", written}});
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", args[2].c_str());
      return 1;
    }
  }
  return 0;
}
