// Save suggestions over the running service: a fragment unlike the stored code of its language
// is advised for saving, one advised again and again is saved on its own as an AUTOMATIC asset
// (leaving the cache empty) and advised again once that asset is deleted, fragments it cannot
// compare get the default answer, and the intention, reaction and bad-input answers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/connector_service.h"
#include "common/json.h"
#include "app/store_calls.h"
#include "server/support/outside_write_lock.h"
#include "server/support/raw_http.h"
#include "service/temp_dir.h"

namespace kalvex::service {
namespace {

using namespace std::chrono_literals;
using server::testing::HttpResult;
using testing::Service;

const std::string kStored =
    "def read_settings(path):\n"
    "    with open(path) as handle:\n"
    "        lines = handle.readlines()\n"
    "    return {line.split('=')[0]: line.split('=')[1] for line in lines if '=' in line}\n";

const std::string kRepeated =
    "class Counter:\n"
    "    def __init__(self):\n"
    "        self.total = 0\n"
    "\n"
    "    def add(self, amount):\n"
    "        if amount < 0:\n"
    "            raise ValueError('negative')\n"
    "        self.total += amount\n"
    "        return self.total\n";

const std::string kProse =
    "Remember to water the plants on Thursday, call the landlord about the heating, and book the train "
    "tickets for the family visit in March before the prices go up again.";

Json fragment(const std::string& text, const std::optional<std::string>& ext) {
  Json fragment{{"string", {{"raw", text}}}};
  if (ext) fragment["metadata"] = {{"ext", *ext}};
  return Json{{"format", {{"fragment", fragment}}}};
}

std::string creation(const std::string& text, const std::optional<std::string>& ext) {
  return Json{{"asset", fragment(text, ext)}}.dump();
}

// Python of exactly `length` characters: a small function padded by a comment.
std::string pythonOfLength(size_t length) {
  std::string code = "def scale(values, factor):\n    return [value * factor for value in values]\n#";
  code.append(length - code.size() - 1, 'x');
  return code + "\n";
}

// The ids of the stored assets with that mechanism and text.
std::vector<std::string> storedIds(const Service& service, const std::string& mechanism, const std::string& text) {
  std::vector<std::string> ids;
  const Json listed = service.json("GET", "/assets");
  for (const auto& asset : listed["iterable"]) {
    const Json& raw = asset["original"]["reference"]["fragment"]["string"]["raw"];
    if (asset["mechanism"] == mechanism && raw == text) ids.push_back(asset["id"]);
  }
  return ids;
}

size_t storedWith(const Service& service, const std::string& mechanism, const std::string& text) {
  return storedIds(service, mechanism, text).size();
}

::testing::AssertionResult waitForStored(const Service& service, const std::string& mechanism,
                                         const std::string& text) {
  for (const auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
    if (storedWith(service, mechanism, text) > 0) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(50ms);
  }
  return ::testing::AssertionFailure() << "no " << mechanism << " asset of that text among "
                                       << service.json("GET", "/assets").dump().substr(0, 3000);
}

class ConnectorSuggestions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(service_.port(), 0u) << service_.output();
    // JetBrains keeps the extension its plug-in names, so the stored code is Python for sure.
    id_ = service_.identity("JETBRAINS");
    service_.json("POST", "/connect", testing::connectBody("JETBRAINS"));
    ASSERT_EQ(service_.call("POST", "/" + id_ + "/create", creation(kStored, "py")).status, 200);
  }
  HttpResult suggest(const std::string& body) { return service_.call("POST", "/" + id_ + "/suggestion", body); }
  Json suggestion(const std::string& body) {
    const HttpResult answer = suggest(body);
    EXPECT_EQ(answer.status, 200) << body << ": " << answer.body;
    return answer.status == 200 ? parseJson(answer.body) : Json();
  }

  testing::TempDir home_;
  Service service_{home_.path(), "dbMode=LOCAL\n"};
  std::string id_;
};

TEST_F(ConnectorSuggestions, TheSameFragmentAdvisedRepeatedlyIsSavedOnceAsAnAutomaticAssetAndTheCacheEmpties) {
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    const Json answer = suggestion(creation(kRepeated, "py"));
    EXPECT_EQ(answer["save"]["suggested"], true);
    EXPECT_EQ(answer["reuse"], (Json{{"suggested", false}, {"assets", {{"iterable", Json::array()}}}}));
    ASSERT_EQ(answer["assets"]["iterable"].size(), 1u) << answer.dump();
    const std::string stored = answer["assets"]["iterable"][0]["id"];
    ASSERT_TRUE(answer["distribution"].contains(stored)) << answer.dump();
    EXPECT_LT(answer["distribution"][stored].get<double>(), 0.8);
    EXPECT_EQ(answer["target"]["vector"], 0);
    EXPECT_EQ(answer["target"]["seed"], parseJson(creation(kRepeated, "py")));
    if (i < 4) {
      EXPECT_EQ(storedWith(service_, "AUTOMATIC", kRepeated), 0u) << "3.0 does not pass 3.0";
    }
  }
  ASSERT_TRUE(waitForStored(service_, "AUTOMATIC", kRepeated)) << service_.output();
  ASSERT_TRUE(service_.waitForOutput("AUTOMATIC asset; 0 suggestion candidates remain")) << service_.output();
  EXPECT_EQ(storedWith(service_, "AUTOMATIC", kRepeated), 1u);

  // Now stored: the same code gets the default answer, and nothing more is saved.
  const Json again = suggestion(creation(kRepeated, "py"));
  EXPECT_EQ(again["save"]["suggested"], false);
  EXPECT_TRUE(again["assets"]["iterable"].empty());
  EXPECT_TRUE(again["distribution"].empty());
  EXPECT_EQ(service_.assetCount(), 2u);
}

// Catches a fragment kept among those being saved after its save has ended: once its AUTOMATIC
// asset is deleted, the fragment is no longer stored and is advised for saving again.
TEST_F(ConnectorSuggestions, AFragmentWhoseAutomaticAssetWasDeletedIsAdvisedForSavingAgain) {
  const std::string body = creation(kRepeated, "py");
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(suggestion(body)["save"]["suggested"], true) << i;
  ASSERT_TRUE(waitForStored(service_, "AUTOMATIC", kRepeated)) << service_.output();
  ASSERT_TRUE(service_.waitForOutput("AUTOMATIC asset; 0 suggestion candidates remain")) << service_.output();
  EXPECT_EQ(suggestion(body)["save"]["suggested"], false) << "stored";

  const std::vector<std::string> saved = storedIds(service_, "AUTOMATIC", kRepeated);
  ASSERT_EQ(saved.size(), 1u);
  ASSERT_EQ(service_.call("POST", "/assets/" + saved[0] + "/delete").status, 200);
  const Json again = suggestion(body);
  EXPECT_EQ(again["save"]["suggested"], true) << again.dump();
  EXPECT_EQ(again["assets"]["iterable"].size(), 1u) << "compared with the first stored asset alone: " << again.dump();
}

// A plug-in that drops each suggestion's answer once its head has come asks again at once, while
// the save of the fragment advised again and again is still under way (another program's write
// lock holds it back, as a large store's slower save did): that fragment is saved once all the
// same. The head tells the answer apart: an advised suggestion is written in pieces, the default
// answer whole.
TEST_F(ConnectorSuggestions, AFragmentAskedAgainWhileItsAutomaticSaveIsUnderWayIsSavedOnce) {
  const std::string body = creation(kRepeated, "py");
  const std::string request = "POST /" + id_ + "/suggestion HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\n\r\n" + body;
  std::optional<server::testing::OutsideWriteLock> lock;
  for (int i = 1; i <= 6; ++i) {
    SCOPED_TRACE(i);
    // The fourth is advised and its fragment saved: behind the lock until the sixth is answered.
    if (i == 4) lock.emplace(testing::storeFile(home_.path()));
    std::string head;
    {
      server::testing::RawConnection connection(service_.port(), request);
      while (head.find("\r\n\r\n") == std::string::npos) {
        const std::string more = connection.read(1);
        ASSERT_FALSE(more.empty()) << "no whole head: " << head;
        head += more;
      }
    }  // closed after the head
    ASSERT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
    // The fifth and sixth find it being saved.
    EXPECT_EQ(head.find("chunked") != std::string::npos, i <= 4) << head.substr(0, head.find("\r\n\r\n"));
  }
  lock.reset();
  ASSERT_TRUE(waitForStored(service_, "AUTOMATIC", kRepeated)) << service_.output();
  ASSERT_TRUE(service_.waitForOutput("AUTOMATIC asset; 0 suggestion candidates remain")) << service_.output();
  EXPECT_EQ(suggestion(body)["save"]["suggested"], false);
  EXPECT_EQ(storedWith(service_, "AUTOMATIC", kRepeated), 1u);
  EXPECT_EQ(service_.occurrences("was saved as an AUTOMATIC asset"), 1u) << service_.output();
}

// Perl, MATLAB and Batch fragments are compared with the stored code of their language by its
// syntax tree: one unlike the stored code is advised for saving, naming that code.
TEST_F(ConnectorSuggestions, PerlMatlabAndBatchFragmentsAreComparedWithStoredCodeOfTheirLanguage) {
  const struct {
    const char* ext;
    std::string stored, fragment;
  } cases[] = {
      {"pl", "my ($x, $y) = @ARGV;\nprint $x * $y, \"\\n\";\n",
       "use strict;\nuse warnings;\nmy @words = split /\\s+/, join(' ', <STDIN>);\n"
       "my %seen = map { lc($_) => 1 } @words;\nprint scalar(keys %seen), \" distinct words\\n\";\n"},
      {"matlab", "a = [1 2 3];\nb = a .^ 2;\ndisp(b);\n",
       "function out = normalize_rows(m)\n  out = zeros(size(m));\n  for r = 1:size(m, 1)\n"
       "    out(r) = m(r) / norm(m(r));\n  end\nend\n"},
      {"bat", "@echo off\necho %DATE%\n",
       "@echo off\nsetlocal\nset TARGET=%~dp0out\nif not exist \"%TARGET%\" mkdir \"%TARGET%\"\n"
       "for %%f in (*.log) do move \"%%f\" \"%TARGET%\"\nendlocal\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    const HttpResult created = service_.call("POST", "/" + id_ + "/create", creation(c.stored, c.ext));
    ASSERT_EQ(created.status, 200) << created.body;
    const std::string stored = parseJson(created.body).get<std::string>();
    const Json answer = suggestion(creation(c.fragment, c.ext));
    EXPECT_EQ(answer["save"]["suggested"], true) << answer.dump();
    EXPECT_TRUE(answer["distribution"].contains(stored)) << answer.dump();
  }
}

TEST_F(ConnectorSuggestions, FragmentsThatCannotBeComparedGetTheDefaultAnswerAndBadInputAClearOne) {
  const std::string classified =
      "              Error: /suggestion is only accepting CODE Specific fragments(string.raw).\n"
      "              The incoming fragment was classified this way. If this fragment was code please specify so in "
      "the fragment metadata(ext).\n              ";
  const struct {
    const char* what;
    std::string body;
    long status;
    std::optional<bool> suggested;  // for 200 answers
    std::string text;               // for the route's own failure texts
  } cases[] = {
      {"99 code units", creation(pythonOfLength(99), "py"), 200, false, ""},
      {"100 code units", creation(pythonOfLength(100), "py"), 200, true, ""},
      {"longer than 15000", creation(pythonOfLength(15001), "py"), 200, false, ""},
      {"a language without a grammar", creation(kRepeated, "erl"), 200, false, ""},
      {"no stored asset of the language", creation(kRepeated, "rb"), 200, false, ""},
      {"a syntax error", creation(kRepeated + "    def broken(:\n", "py"), 200, false, ""},
      // An extension the service does not know is read as none: the classifier decides.
      {"an unknown extension", creation(kRepeated, "not_an_ext"), 200, std::nullopt, ""},
      {"no asset", "{}", 400, std::nullopt, ""},
      {"null", "null", 400, std::nullopt, ""},
      {"not JSON", "def f(:", 400, std::nullopt, ""},
      {"a file, not a fragment", R"({"asset":{"format":{"file":{"string":{"raw":"x = 1"}}}}})", 500, std::nullopt,
       "Error: /suggestion is only accepting CODE Specific fragments(string.raw) at this point in time."},
      {"prose without an extension", creation(kProse, std::nullopt), 500, std::nullopt, classified},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const HttpResult answer = suggest(c.body);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_EQ(answer.header("content-type"), "application/json");
    if (c.suggested) {
      EXPECT_EQ(parseJson(answer.body)["save"]["suggested"], *c.suggested) << answer.body;
    }
    if (!c.text.empty()) {
      EXPECT_EQ(parseJson(answer.body), c.text);
    }
    if (c.status == 400) {
      EXPECT_TRUE(parseJson(answer.body).contains("error")) << answer.body;
    }
  }
  EXPECT_EQ(service_.assetCount(), 1u);
}

TEST_F(ConnectorSuggestions, AnIntentionNamesTheExtensionOfItsFragmentAndAReactionSavesWhatWasAccepted) {
  const std::string intention = "/" + id_ + "/intention";
  EXPECT_EQ(parseJson(service_.call("POST", intention, R"({"format":{"fragment":{"string":{"raw":"x"}}}})").body),
            "Error from intention: Unnecessary to call intention if the ext is not also passed over.");
  EXPECT_EQ(parseJson(service_.call("POST", intention, R"({"format":{}})").body),
            "Error: /intention is only accepting CODE Specific fragments(string.raw) at this point in time.");

  // Announced as Python, the prose skips the classifier (which would refuse it as not code).
  const HttpResult announced = service_.call("POST", intention, fragment(kProse, "py").dump());
  EXPECT_EQ(announced.status, 200);
  EXPECT_EQ(announced.body, R"("OK")");
  EXPECT_EQ(suggest(creation(kProse, std::nullopt)).status, 200);
  EXPECT_EQ(suggest(creation(kProse + " ", std::nullopt)).status, 500) << "another text is classified";

  const std::string reaction = "/" + id_ + "/reaction";
  const Json declined{{"save", false}, {"seed", {{"asset", fragment(kRepeated, "py")}}}};
  EXPECT_EQ(service_.call("POST", reaction, declined.dump()).body, R"("OK")");
  Json accepted{{"save", true}, {"seed", {{"asset", fragment(kRepeated, "py")}}}};
  accepted["seed"]["asset"]["metadata"] = {{"name", "counter.py"}};
  EXPECT_EQ(service_.call("POST", reaction, accepted.dump()).body, R"("OK")");
  ASSERT_TRUE(waitForStored(service_, "RECOMMENDED", kRepeated)) << service_.output();
  EXPECT_EQ(service_.assetCount(), 2u) << "the declined one was not saved";
}

}  // namespace
}  // namespace kalvex::service
