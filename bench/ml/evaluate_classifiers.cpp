// Accuracy of the two classifiers on the held-out part of the training corpus (see
// tools/model_training/gather_corpus.mjs), per language label, with the time per snippet:
//
//   evaluate_classifiers ASSETS_DIR HELDOUT_DIR [SNIPPETS_JSON]
//
// HELDOUT_DIR/code/<label>/* and HELDOUT_DIR/text/* are whole source files; each gives snippets of
// 5 to 60 whole lines, cut by a seeded generator, so every run sees the same snippets.
// SNIPPETS_JSON receives the snippets with our answers, for compare_languagedetection.mjs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/json.h"
#include "ml/models/is_code.h"
#include "ml/models/lang_classifier.h"
#include "ml/models/language_labels.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kSeed = 20261214;
constexpr std::size_t kShortest = 5;
constexpr std::size_t kLongest = 60;
constexpr std::size_t kSnippetsPerFile = 20;
constexpr std::size_t kSnippetsPerLabel = 150;

struct Snippet {
  std::string label;  // language label, or "text"
  std::string file;
  std::string text;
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
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r\f\v") == std::string::npos; }

// Snippets of one label: files taken in turn, a few runs of lines from each, until the label has
// enough. A snippet starts and ends on a line with content and holds at least kShortest lines.
std::vector<Snippet> cutSnippets(const std::string& label, const fs::path& folder, std::mt19937& random) {
  std::vector<Snippet> out;
  auto files = sortedFiles(folder);
  for (std::size_t round = 0; round < kSnippetsPerFile && out.size() < kSnippetsPerLabel; ++round) {
    for (const auto& file : files) {
      if (out.size() >= kSnippetsPerLabel) break;
      auto lines = splitLines(readText(file));
      if (lines.size() < kShortest) continue;
      std::size_t length = kShortest + random() % (kLongest - kShortest + 1);
      length = std::min(length, lines.size());
      std::size_t start = random() % (lines.size() - length + 1);
      std::size_t end = start + length;
      while (start < end && blank(lines[start])) ++start;
      while (end > start && blank(lines[end - 1])) --end;
      if (end - start < kShortest) continue;
      std::string text;
      for (std::size_t k = start; k < end; ++k) text += lines[k] + "\n";
      out.push_back({label, file.filename().string(), std::move(text)});
    }
  }
  return out;
}

double microsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: evaluate_classifiers ASSETS_DIR HELDOUT_DIR [SNIPPETS_JSON]\n");
    return 2;
  }
  using namespace kalvex::ml;
  fs::path assets = argv[1];
  fs::path heldout = argv[2];
  auto file = [&](const char* name) { return readFileBytesAsync((assets / name).string()); };
  IsCode isCode(file("code_vs_text.tflite"), file("code_vs_text_vocab.json"));
  LangClassifier language(file("lang_classifier.tflite"), file("lang_classifier_vocab.json"));
  isCode.booted().get();
  language.booted().get();

  std::mt19937 random(kSeed);
  std::vector<Snippet> snippets;
  for (auto label : kLanguageLabels) {
    auto cut = cutSnippets(std::string(label), heldout / "code" / std::string(label), random);
    snippets.insert(snippets.end(), cut.begin(), cut.end());
  }
  auto prose = cutSnippets("text", heldout / "text", random);
  snippets.insert(snippets.end(), prose.begin(), prose.end());

  struct Tally {
    int total = 0, right = 0, codeTotal = 0, codeRight = 0;
    std::map<std::string, int> mistakes;
  };
  std::map<std::string, Tally> tallies;
  double languageMicros = 0, codeMicros = 0;
  int languageRuns = 0, codeRuns = 0;
  kalvex::Json written = kalvex::Json::array();
  for (const auto& s : snippets) {
    auto& tally = tallies[s.label];
    kalvex::Json row{{"label", s.label}, {"file", s.file}, {"text", s.text}};
    // Markdown is prose with marks: it has a language label but no right answer for code or text.
    if (s.label != "md") {
      auto start = std::chrono::steady_clock::now();
      bool judged = *isCode.classify(s.text).isCode;
      codeMicros += microsSince(start);
      ++codeRuns;
      ++tally.codeTotal;
      tally.codeRight += judged == (s.label != "text");
      row["isCode"] = judged;
    }
    if (s.label != "text") {
      auto start = std::chrono::steady_clock::now();
      auto answer = *language.classify(s.text).language;
      languageMicros += microsSince(start);
      ++languageRuns;
      ++tally.total;
      bool right = answer == convertExtToString(s.label);
      tally.right += right;
      if (!right) ++tally.mistakes[answer];
      row["language"] = answer;
      row["languageRight"] = right;
    }
    written.push_back(std::move(row));
  }

  std::printf("%-8s %9s %9s %9s   %-22s %s\n", "label", "snippets", "language", "accuracy", "code-or-text right", "most taken for");
  int total = 0, right = 0, codeTotal = 0, codeRight = 0;
  for (auto label : kLanguageLabels) {
    const auto& t = tallies[std::string(label)];
    std::string mistaken;
    for (const auto& [name, count] : t.mistakes) {
      if (mistaken.empty() || count > t.mistakes.at(mistaken)) mistaken = name;
    }
    std::string code = t.codeTotal ? std::to_string(t.codeRight) + "/" + std::to_string(t.codeTotal) : "-";
    std::printf("%-8s %9d %9d %8.1f%%   %-22s %s\n", std::string(label).c_str(), t.total, t.right,
                t.total ? 100.0 * t.right / t.total : 0.0, code.c_str(),
                mistaken.empty() ? "" : (mistaken + " (" + std::to_string(t.mistakes.at(mistaken)) + ")").c_str());
    total += t.total;
    right += t.right;
    codeTotal += t.codeTotal;
    codeRight += t.codeRight;
  }
  // The most frequent confusions over all labels: which label was taken for which language.
  std::vector<std::pair<int, std::string>> pairs;
  for (const auto& [label, t] : tallies) {
    for (const auto& [answer, count] : t.mistakes) pairs.emplace_back(count, label + " -> " + answer);
  }
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
  std::printf("\nmost frequent confusions:");
  for (std::size_t i = 0; i < pairs.size() && i < 20; ++i) std::printf("%s %s (%d)", i ? "," : "", pairs[i].second.c_str(), pairs[i].first);
  std::printf("\n\n");
  const auto& text = tallies["text"];
  std::printf("%-8s %9d %9s %9s   %d/%d\n", "text", text.codeTotal, "-", "-", text.codeRight, text.codeTotal);
  codeTotal += text.codeTotal;
  codeRight += text.codeRight;
  std::printf("\nlanguage top-1: %d/%d = %.2f%% over %zu labels, %.1f us per snippet\n", right, total,
              total ? 100.0 * right / total : 0.0, kLanguageLabels.size(), languageRuns ? languageMicros / languageRuns : 0.0);
  std::printf("code or text:   %d/%d = %.2f%%, %.1f us per snippet\n", codeRight, codeTotal,
              codeTotal ? 100.0 * codeRight / codeTotal : 0.0, codeRuns ? codeMicros / codeRuns : 0.0);
  if (argc == 4) {
    std::ofstream out(argv[3], std::ios::binary);
    out << kalvex::dumpJson(kalvex::Json{{"languageMicrosPerSnippet", languageRuns ? languageMicros / languageRuns : 0.0},
                                         {"snippets", written}});
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", argv[3]);
      return 1;
    }
  }
  return 0;
}
