#include <gtest/gtest.h>

#include <csignal>

#include <fstream>
#include <sstream>

#include "app/service_client.h"
#include "app/service_process.h"
#include "common/json.h"
#include "service/fake_http_server.h"
#include "service/temp_dir.h"
#include "service/read_file.h"

namespace kalvex::service {
namespace {

namespace fs = std::filesystem;

const std::string kDevelopmentEnv = "dbMode=LOCAL\n";

using testing::Answer;
using testing::request;

using service::testing::readFile;

fs::path dataDirectory(const fs::path& home) { return home / "docs" / "com.kalvex.os" / "production"; }

TEST(StartUp, ServesLogsInOrderAndKeepsTheServiceIdentity) {
  testing::TempDir home;
  std::string identity;
  for (int start = 0; start < 2; ++start) {
    testing::ServiceProcess service(home.path(), kDevelopmentEnv);
    const auto port = service.waitFor(R"(Serving data on port (\d+))");
    ASSERT_TRUE(port) << service.output();
    EXPECT_NE(service.output().find("Started in "), std::string::npos);
    // Standard output is a file here: no colour codes.
    EXPECT_EQ(service.output().find('\x1b'), std::string::npos) << service.output();
    const Answer health = request("GET", "http://127.0.0.1:" + *port + "/.well-known/health");
    EXPECT_EQ(health.status, 200);

    const fs::path file = dataDirectory(home.path()) / "Kalvex" / ".identity" / ".os";
    ASSERT_TRUE(fs::exists(file));
    const std::string content = readFile(file);
    if (start == 0) {
      identity = content;
      EXPECT_EQ(content.size(), 36u + std::string("+unknown").size()) << content;
    } else {
      EXPECT_EQ(content, identity);  // reused on the second start
    }
    // Stopped as a user stops it: the log file then holds every line. (A killed service loses
    // the lines of its last moment, which the file's writer had not taken yet.)
    service.signal(SIGTERM);
    ASSERT_TRUE(service.waitExit()) << service.output();
  }
  // The log file holds the boot lines in their order.
  const fs::path logs = home.path() / "share" / "com.kalvex.os" / "production" / "logs";
  ASSERT_TRUE(fs::is_directory(logs));
  const std::string log = readFile(fs::directory_iterator(logs)->path());
  size_t at = 0;
  for (const char* line : {"Starting OS_Server!", "Starting DotEnv", "Starting EnvConf",
                           "stateStream#onListen", "OS#boot", "OS#attach", "Waiting for db",
                           "db opened", "OS#totalTime: "}) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    at = found;
  }
}

TEST(StartUp, CreatesAndListsACodeAssetWhenStartedFromAnUnrelatedFolder) {
  testing::TempDir home;
  testing::ServiceProcess service(home.path(), kDevelopmentEnv);
  const auto port = service.waitFor(R"(Serving data on port (\d+))");
  ASSERT_TRUE(port) << service.output();
  testing::createAndListCodeAsset(*port);
}

// Optional settings that do not parse are ignored with one warning in one form (the setting,
// its value and what stays in force, no library names); a required one that cannot serve stops
// the start, naming the key and the file that set it.
TEST(StartUp, SettingsThatDoNotParse) {
  struct Case {
    std::string env;
    std::string key;
    bool serves;
    std::string warning;
  };
  const Case cases[] = {
      {kDevelopmentEnv + "connectivityProbes=dns.google:53\n", "\"connectivityProbes\"", true,
       "[W]  Setting \"connectivityProbes\" is ignored: \"dns.google:53\" is not a list of address:port targets "
       "separated by commas; connectivity checks are off and the network counts as unreachable.\n"},
      {kDevelopmentEnv + "webAppOrigins=app.example.com\n", "\"webAppOrigins\"", true,
       "[W]  Setting \"webAppOrigins\" is ignored: \"app.example.com\" is not a list of origins "
       "(scheme://host[:port]) separated by commas; no other web application's origin is allowed.\n"},
      {kDevelopmentEnv + "connectivityIntervalMs=abc\n", "\"connectivityIntervalMs\"", true,
       "[W]  Setting \"connectivityIntervalMs\" is ignored: \"abc\" is not a whole number of milliseconds from 1 "
       "to 1000000000000; the default 10000 stays in force.\n"},
      // A timer this long would wrap round to one already past, and fire over and over.
      {kDevelopmentEnv + "connectivityIntervalMs=9223372036855\n", "\"connectivityIntervalMs\"", true,
       "[W]  Setting \"connectivityIntervalMs\" is ignored: \"9223372036855\" is not a whole number of "
       "milliseconds from 1 to 1000000000000; the default 10000 stays in force.\n"},
      {kDevelopmentEnv + "maxTagLength=-5\n", "\"maxTagLength\"", true,
       "[W]  Setting \"maxTagLength\" is ignored: \"-5\" is not a positive whole number; the default 128 stays "
       "in force.\n"},
      {kDevelopmentEnv + "sentryDsn=https://secret@nowhere\n", "\"sentryDsn\"", true,
       "[W]  Setting \"sentryDsn\" is ignored: \"********\" is not a valid DSN; crash reporting is off.\n"},
      {"dbMode=CLOUD\n", "\"dbMode\" is \"CLOUD\" in ", false, ""},
      // An empty value counts as not set, but hides the default: the file is named.
      {"dbMode=\n", "\"dbMode\" is empty in ", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    testing::TempDir home;
    testing::ServiceProcess service(home.path(), c.env);
    if (c.serves) {
      const auto port = service.waitFor(R"(Serving data on port (\d+))");
      ASSERT_TRUE(port) << service.output();
      // Every one is read while the service is put together, before it serves.
      EXPECT_EQ(testing::countOf(service.output(), "Setting " + c.key + " is ignored"), 1u) << service.output();
      EXPECT_NE(service.output().find(c.warning), std::string::npos) << service.output();
      for (const char* library : {"stoll", "stoi", "from_chars", "invalid_argument", "secret@"}) {
        EXPECT_EQ(service.output().find(library), std::string::npos) << library << "\n" << service.output();
      }
      EXPECT_EQ(request("GET", "http://127.0.0.1:" + *port + "/.well-known/health").status, 200);
    } else {
      const auto code = service.waitExit();
      ASSERT_TRUE(code) << "the process kept running:\n" << service.output();
      EXPECT_NE(*code, 0);
      EXPECT_NE(service.output().find("could not start: Setting " + c.key + (home.path() / "service.env").string()),
                std::string::npos)
          << service.output();
    }
  }
}

// A launch-on-login entry that an earlier version wrote for this program is rewritten with
// TryExec at the next start, still on.
TEST(StartUp, RenewsAnEarlierLaunchOnLoginEntry) {
  testing::TempDir home;
  const fs::path entry = home.path() / "config" / "autostart" / "com.kalvex.os.desktop";
  fs::create_directories(entry.parent_path());
  const std::string program = fs::canonical(KALVEX_OS_BINARY).string();
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Kalvex OS\nExec=\"" + program +
                              "\"\nX-GNOME-Autostart-enabled=true\nHidden=false\n";
  testing::ServiceProcess service(home.path(), kDevelopmentEnv);
  ASSERT_TRUE(service.waitFor(R"(Serving data on port (\d+))")) << service.output();
  const std::string text = readFile(entry);
  EXPECT_NE(text.find("\nTryExec=" + program + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nHidden=false\n"), std::string::npos) << text;
  EXPECT_NE(service.output().find("The launch-on-login entry was renewed"), std::string::npos) << service.output();
}

// Without a network each probe waits out its 10 s time-out: the service serves meanwhile, and
// reports the network unreachable (with analytics on, whose queue waits for it) once both
// probes have given up.
TEST(StartUp, ServesWhileItsConnectivityProbesWait) {
  testing::TempDir home;
  testing::FakeHttpServer analytics;
  testing::ProbeTarget first, second;
  first.stall();
  second.stall();
  testing::ServiceProcess service(home.path(), kDevelopmentEnv + "segmentEndpoint=" + analytics.base() +
                                                   "\nsegmentWriteKey=start-up-test-key\nconnectivityProbes=127.0.0.1:" +
                                                   std::to_string(first.port()) + ",127.0.0.1:" +
                                                   std::to_string(second.port()) + "\n");
  const auto port = service.waitFor(R"(Serving data on port (\d+))");
  ASSERT_TRUE(port) << service.output();
  EXPECT_EQ(request("GET", "http://127.0.0.1:" + *port + "/.well-known/health").status, 200);
  EXPECT_EQ(service.output().find("Internet connectivity"), std::string::npos) << service.output();
  ASSERT_TRUE(service.waitFor("Internet connectivity: unreachable", std::chrono::seconds(60))) << service.output();
  EXPECT_EQ(request("GET", "http://127.0.0.1:" + *port + "/.well-known/health").status, 200);
}

TEST(StartUp, UnopenableStoreEndsTheProcessWithTheReason) {
  testing::TempDir home;
  // A plain file where the store's directory belongs.
  fs::create_directories(dataDirectory(home.path()));
  std::ofstream(dataDirectory(home.path()) / "Kalvex") << "not a directory";
  testing::ServiceProcess service(home.path(), kDevelopmentEnv);
  const auto code = service.waitExit();
  ASSERT_TRUE(code) << "the process kept running:\n" << service.output();
  EXPECT_NE(*code, 0);
  const std::string output = service.output();
  EXPECT_NE(output.find("_controller.addError"), std::string::npos) << output;
  EXPECT_NE(output.find("Kalvex OS could not start: "), std::string::npos) << output;
  EXPECT_NE(output.find("Kalvex"), std::string::npos) << output;  // the reason names the path
  EXPECT_NE(testing::logText(home.path()).find("Error!  ERROR: "), std::string::npos);
}

// A file named on the command line must be there and be a file; the user's usual one need not be.
// The reason is said once on the console.
TEST(StartUp, EmptyMissingOrFolderNamedEnvironmentFileEndsTheProcess) {
  for (const bool folder : {false, true}) {
    testing::TempDir home;
    const fs::path named = home.path() / (folder ? "settings" : "service.env");
    if (folder) fs::create_directories(named);
    testing::ServiceProcess service(home.path(), folder ? std::nullopt : std::optional<std::string>(""),
                                    KALVEX_OS_BINARY, folder ? std::vector<std::string>{"--env-file", named.string()}
                                                             : std::vector<std::string>{});
    const auto code = service.waitExit();
    ASSERT_TRUE(code);
    EXPECT_NE(*code, 0);
    const std::string reason = std::string("Unable to load env file: The environment file is ") +
                               (folder ? "a folder, not a file: " : "empty: ") + named.string();
    EXPECT_EQ(testing::countOf(service.output(), reason), 1u) << service.output();
    EXPECT_NE(service.output().find("Kalvex OS could not start: " + reason), std::string::npos) << service.output();
  }
}

// The installed defaults serve a first start; the user's file and then the environment win over
// them.
TEST(StartUp, DefaultsServeAFirstStartAndTheUsersFileAndEnvironmentWin) {
  {
    testing::TempDir home;
    testing::ServiceProcess service(home.path(), std::nullopt);
    ASSERT_TRUE(service.waitFor(R"(Serving data on port (\d+))")) << service.output();
    EXPECT_EQ(service.output().find("Unable to load env file"), std::string::npos) << service.output();
  }
  {
    testing::TempDir home;
    fs::create_directories(home.path() / "config" / "Kalvex");
    std::ofstream(home.path() / "config" / "Kalvex" / ".env") << "dbMode=CLOUD\n";
    testing::ServiceProcess service(home.path(), std::nullopt);
    ASSERT_TRUE(service.waitExit());
    EXPECT_NE(service.output().find("Setting \"dbMode\" is \"CLOUD\" in " +
                                    (home.path() / "config" / "Kalvex" / ".env").string()),
              std::string::npos)
        << service.output();
  }
  {
    testing::TempDir home;
    testing::ServiceProcess service(home.path(), std::nullopt, KALVEX_OS_BINARY, {}, {{"dbMode", "OTHER"}});
    ASSERT_TRUE(service.waitExit());
    EXPECT_NE(service.output().find("Setting \"dbMode\" is \"OTHER\" in the environment"), std::string::npos)
        << service.output();
  }
}

TEST(StartUp, FailingRouteSendsOneCrashReportAndAnswersItsEventId) {
  testing::TempDir home;
  testing::FakeHttpServer reports;
  const std::string key = "0123456789abcdef0123456789abcdef";
  testing::ServiceProcess service(
      home.path(), kDevelopmentEnv + "sentryDsn=http://" + key + "@127.0.0.1:" +
                       std::to_string(reports.port()) + "/1234567\n");
  const auto port = service.waitFor(R"(Serving data on port (\d+))");
  ASSERT_TRUE(port) << service.output();

  // A body without the page's required keys fails inside the handler.
  const Answer answer = request("POST", "http://127.0.0.1:" + *port + "/html/webpage", "{}");
  ASSERT_EQ(answer.status, 500) << answer.body;
  const Json body = parseJson(answer.body);
  EXPECT_EQ(body.at("error"), "Internal Server Error");
  ASSERT_TRUE(body.contains("eventId")) << answer.body;

  ASSERT_TRUE(reports.waitForRequests(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // no second report follows
  const auto sent = reports.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/api/1234567/store/");
  const Json event = parseJson(sent[0].body);
  EXPECT_EQ(event.at("event_id"), body.at("eventId"));
  EXPECT_EQ(sent[0].body.find(key), std::string::npos);
}

}  // namespace
}  // namespace kalvex::service
