// The running program's window and tray on a real X server and session bus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/service_process.h"
#include "app/store_calls.h"
#include "common/json.h"
#include "desktop_face/desktop_session.h"
#include "support/debian_package.h"
#include "service/temp_dir.h"

namespace kalvex::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using service::testing::ServiceProcess;
using service::testing::TempDir;

const std::string kTitle = "Kalvex OS - An Operating system for File Fragments";
const std::string kEnv = "dbMode=LOCAL\n";
const fs::path kScreenshots = fs::path(KALVEX_BINARY_DIR) / "screenshots";

class DesktopFace : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    // For the window tools.
    setenv("DISPLAY", display_.name().c_str(), 1);
  }
  std::map<std::string, std::string> desktopEnvironment() const { return {{"DISPLAY", display_.name()}}; }

  // The window's face once drawn: its screenshot is as large as the window itself.
  void expectFace(const WindowInfo& window, const std::string& name) {
    EXPECT_EQ(window.width, 333);
    EXPECT_EQ(window.height, 333);
    std::this_thread::sleep_for(300ms);  // the face's first paint
    // Named by the test too: the tests run side by side and show the same faces.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    auto size = screenshot(window.id, kScreenshots / (test + "-" + name + ".xwd"));
    ASSERT_TRUE(size) << "no screenshot of the " << name << " face";
    EXPECT_EQ(*size, (std::pair<uint32_t, uint32_t>{333, 333}));
  }
  // "Stop Server" by its key, Ctrl+Q, on the focused window.
  static void stopServer(const WindowInfo& window) {
    runTool({"xdotool", "windowfocus", window.id});
    std::this_thread::sleep_for(200ms);
    runTool({"xdotool", "key", "--clearmodifiers", "ctrl+q"});
  }

  TempDir home_;
  VirtualDisplay display_;
};

TEST_F(DesktopFace, LoadingAndStatusFacesAndStopServerExitsZero) {
  // A first start makes the store; the second finds it held by another writer for a while, so
  // its window shows the loading face until the store is free.
  std::string created;
  {
    ServiceProcess first(home_.path(), kEnv, KALVEX_OS_BINARY, {}, desktopEnvironment());
    const auto port = first.waitFor("Serving data on port (\\d+)");
    ASSERT_TRUE(port) << first.output();
    auto window = waitForWindow(kTitle, "IsViewable");
    ASSERT_TRUE(window) << "no window";
    expectFace(*window, "status");
    service::testing::registerApplication(*port);
    created = service::testing::create(*port, 1).value_or("");
    ASSERT_FALSE(created.empty()) << first.output();
    stopServer(*window);
    EXPECT_EQ(first.waitExit(20s), 0) << first.output();
  }
  // The stop closed the store: the store file alone, as a backup copies it, holds the asset;
  // and the instance socket is gone.
  const fs::path store = service::testing::storeFile(home_.path());
  ASSERT_TRUE(fs::exists(store));
  EXPECT_FALSE(fs::exists(store.string() + "-wal")) << "the store's log was left beside it";
  const fs::path copy = home_.path() / "copy" / "db.sqlite";
  fs::create_directories(copy.parent_path());
  fs::copy_file(store, copy);
  service::testing::expectStoreHolds(home_.path(), {created}, copy);
  for (const auto& entry : fs::directory_iterator(home_.path() / "run" / "kalvex-os")) {
    ADD_FAILURE() << "left behind: " << entry.path();
  }
  // Held until the loading face's screenshot is taken (a loaded machine may take a while to
  // show the window, so not for a fixed time); the holder gives up on its own only as a last
  // resort.
  LineProcess holder({"/usr/bin/python3", "-c",
                      "import select,sqlite3,sys\n"
                      "c=sqlite3.connect(sys.argv[1],isolation_level=None)\n"
                      "c.execute('BEGIN EXCLUSIVE')\nprint('held',flush=True)\n"
                      "select.select([sys.stdin],[],[],60)\n",
                      store.string()});
  ASSERT_EQ(holder.readLine(), "held");
  ServiceProcess second(home_.path(), kEnv, KALVEX_OS_BINARY, {}, desktopEnvironment());
  auto window = waitForWindow(kTitle, "IsViewable", 30s);
  ASSERT_TRUE(window) << second.output();
  expectFace(*window, "loading");
  EXPECT_EQ(second.output().find("Serving data on port"), std::string::npos) << "still loading";
  holder.send("release");
  EXPECT_TRUE(second.waitFor("Serving data on port (\\d+)")) << second.output();
}

// A start whose settings cannot serve shows why in the window, naming the file and the key; the
// text is copied from the window itself (Ctrl+A, Ctrl+C) and read back from the clipboard.
TEST_F(DesktopFace, FailedStartShowsTheErrorFaceNamingTheKeyUntilStopped) {
  ServiceProcess service(home_.path(), "dbMode=CLOUD\n", KALVEX_OS_BINARY, {}, desktopEnvironment());
  ASSERT_TRUE(service.waitFor("could not start")) << service.output();
  auto window = waitForWindow(kTitle, "IsViewable");
  ASSERT_TRUE(window) << service.output();
  expectFace(*window, "error");
  const std::string expected =
      "Setting \"dbMode\" is \"CLOUD\" in " + (home_.path() / "service.env").string() + ", but only LOCAL is served.";
  EXPECT_NE(service.output().find(expected), std::string::npos) << service.output();
  std::string copied;
  for (int attempt = 0; attempt < 50 && copied.find(expected) == std::string::npos; ++attempt) {
    runTool({"xdotool", "windowfocus", window->id});
    std::this_thread::sleep_for(100ms);
    runTool({"xdotool", "key", "--clearmodifiers", "ctrl+a", "ctrl+c"});
    copied = runTool({"xclip", "-o", "-selection", "clipboard"}, 5s).output;
  }
  EXPECT_NE(copied.find(expected), std::string::npos) << "copied from the window: " << copied;
  EXPECT_FALSE(service.waitExit(1s)) << "the window keeps the failure on screen";
  stopServer(*window);
  EXPECT_EQ(service.waitExit(20s), 1) << service.output();
}

// A boot that fails after the service exists (the store cannot be opened) is shown the same way.
TEST_F(DesktopFace, FailedBootShowsTheErrorFaceAndTheExitSaysTheStartFailed) {
  fs::create_directories(home_.path() / "docs" / "com.kalvex.os" / "production");
  std::ofstream(home_.path() / "docs" / "com.kalvex.os" / "production" / "Kalvex") << "not a directory";
  ServiceProcess service(home_.path(), kEnv, KALVEX_OS_BINARY, {}, desktopEnvironment());
  ASSERT_TRUE(service.waitFor("Error!")) << service.output();
  auto window = waitForWindow(kTitle, "IsViewable");
  ASSERT_TRUE(window);
  expectFace(*window, "error");
  EXPECT_FALSE(service.waitExit(1s)) << "the window keeps the failure on screen";
  stopServer(*window);
  EXPECT_EQ(service.waitExit(20s), 1) << service.output();
}

// A window manager of the old school (twm): it iconifies a window asked to minimise by unmapping
// it, and maps it again when asked to. It places new windows itself.
class WindowManager {
 public:
  WindowManager(const std::string& display, const fs::path& folder) {
    const fs::path config = folder / "twmrc";
    // The X server's built-in font: twm ends at once when its default fonts are not there.
    std::ofstream(config) << "RandomPlacement\nNoGrabServer\n";
    for (const char* font : {"TitleFont", "ResizeFont", "MenuFont", "IconFont", "IconManagerFont"}) {
      std::ofstream(config, std::ios::app) << font << " \"fixed\"\n";
    }
    manager_.emplace(std::vector<std::string>{"twm", "-display", display, "-f", config.string()});
  }
  bool started() const { return manager_ && manager_->started(); }

 private:
  std::optional<LineProcess> manager_;
};

// Whether the window manager has taken the window in (reparented it into its frame).
bool managed(const std::string& windowId) {
  const auto tree = runTool({"xwininfo", "-tree", "-id", windowId});
  std::smatch parent;
  return std::regex_search(tree.output, parent, std::regex("Parent window id: [^\n]*")) &&
         parent.str().find("(the root window)") == std::string::npos;
}

// A new user's first start of the installed package from the menu, on a desktop without a
// status-notifier host (stock GNOME): the window shows with the program's class and icon,
// "Close Window" minimises it, starting the program again brings it back, and "Stop Server"
// ends it with 0.
TEST_F(DesktopFace, FirstStartOfThePackageWithoutATrayHost) {
  for (const char* tool : {"dpkg-deb", "twm"}) {
    if (runTool({"sh", "-c", std::string("command -v ") + tool}).exitCode != 0) GTEST_SKIP() << tool << " is not installed";
  }
  const auto package = makeAndUnpackPackage(KALVEX_CPACK, KALVEX_BINARY_DIR, home_.path() / "package");
  ASSERT_EQ(package.error, "");
  WindowManager manager(display_.name(), home_.path());
  ASSERT_TRUE(manager.started());

  ServiceProcess first(home_.path(), std::nullopt, package.program(), {}, desktopEnvironment());
  ASSERT_TRUE(first.waitFor("Serving data on port (\\d+)")) << first.output();
  auto window = waitForWindow(kTitle, "IsViewable");
  ASSERT_TRUE(window) << first.output();
  expectFace(*window, "first-start");
  EXPECT_NE(runTool({"xprop", "-id", window->id, "WM_CLASS"}).output.find("\"kalvex-os\", \"kalvex-os\""),
            std::string::npos);
  EXPECT_NE(runTool({"xprop", "-id", window->id, "_NET_WM_ICON"}).output.find("Icon ("), std::string::npos)
      << "the window carries the program's icon";
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (!managed(window->id) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(managed(window->id)) << "the window manager did not take the window";

  // "Close Window" has the keys on the status page.
  for (int attempt = 0; attempt < 3 && !waitForWindow(kTitle, "IsUnMapped", 5s); ++attempt) {
    runTool({"xdotool", "windowfocus", window->id});
    std::this_thread::sleep_for(200ms);
    runTool({"xdotool", "key", "space"});
  }
  ASSERT_TRUE(waitForWindow(kTitle, "IsUnMapped", 10s)) << "Close Window minimises";
  EXPECT_FALSE(first.waitExit(1s)) << "and the service runs on";

  ServiceProcess second(home_.path(), std::nullopt, package.program(), {}, desktopEnvironment());
  EXPECT_EQ(second.waitExit(20s), 0) << second.output();
  window = waitForWindow(kTitle, "IsViewable", 20s);
  ASSERT_TRUE(window) << "a second start brings the window back";

  stopServer(*window);
  EXPECT_EQ(first.waitExit(20s), 0) << first.output();
}

// The tray's menu entries as "label" (information lines as "(label)", separators as "--",
// toggles with [x] or [ ]).
std::vector<std::string> entries(const Json& layout) {
  std::vector<std::string> out;
  for (const auto& e : layout) {
    if (!e["visible"].get<bool>()) continue;
    std::string label = e["label"];
    if (e["type"] == "separator") label = "--";
    else if (!e["enabled"].get<bool>()) label = "(" + label + ")";
    if (e["toggle-state"].get<int>() >= 0) label += e["toggle-state"].get<int>() == 1 ? " [x]" : " [ ]";
    out.push_back(label);
  }
  return out;
}

TEST_F(DesktopFace, TrayMenuOverDBusTogglesTheWindowAndQuits) {
  LineProcess watcher({"/usr/bin/python3", std::string(KALVEX_SOURCE_DIR) + "/tests/desktop_face/status_notifier_watcher.py"});
  ASSERT_EQ(watcher.readLine(), "ready");
  ServiceProcess service(home_.path(), kEnv, KALVEX_OS_BINARY, {}, desktopEnvironment());
  auto port = service.waitFor("Serving data on port (\\d+)");
  ASSERT_TRUE(port) << service.output();
  auto registered = watcher.readLine(30s);
  ASSERT_TRUE(registered && registered->starts_with("registered ")) << registered.value_or("(nothing)");

  // The port arrives with the first "auth_state", a second after it is sent.
  // Sign-in is not configured: no account and no "Sign In...".
  const std::vector<std::string> expected{"(Kalvex OS)", "Launch on Login [ ]", "--", "(Version: " KALVEX_VERSION ")", "(Port: " + *port + ")", "--",
                                          "Launch Kalvex for Developers", "Discover Integrations", "--", "About", "--",
                                          "Get Help", "--", "Submit Feedback or Issues", "--", "Quit"};
  std::vector<std::string> shown;
  for (int i = 0; i < 100 && shown != expected; ++i) {
    watcher.send("layout");
    auto line = watcher.readLine();
    ASSERT_TRUE(line);
    shown = entries(parseJson(*line));
    if (shown != expected) std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(shown, expected);

  ASSERT_TRUE(waitForWindow(kTitle, "IsViewable"));
  watcher.send("activate");
  EXPECT_EQ(watcher.readLine(), R"({"ok": true})");
  EXPECT_TRUE(waitForWindow(kTitle, "IsUnMapped", 10s)) << "a click hides the shown window";
  watcher.send("activate");
  watcher.readLine();
  EXPECT_TRUE(waitForWindow(kTitle, "IsViewable", 10s)) << "and shows it again";
  watcher.send("activate");
  watcher.readLine();
  ASSERT_TRUE(waitForWindow(kTitle, "IsUnMapped", 10s));
  // With a tray too, starting the program again shows the window.
  ServiceProcess again(home_.path(), kEnv, KALVEX_OS_BINARY, {}, desktopEnvironment());
  EXPECT_EQ(again.waitExit(20s), 0) << again.output();
  EXPECT_TRUE(waitForWindow(kTitle, "IsViewable", 10s)) << "a second start shows the hidden window";

  watcher.send("click Quit");
  watcher.readLine();
  EXPECT_EQ(service.waitExit(20s), 0) << service.output();
}

// With a display and its output on a pipe (not a terminal), no line carries colour codes: not
// the log's, not the UI-interactions channel's sign-in lines; nor does the log file.
TEST_F(DesktopFace, OutputOnAPipeCarriesNoColourCodes) {
  const fs::path home = home_.path();
  for (const char* folder : {"home", "config", "share", "docs", "run"}) fs::create_directories(home / folder);
  fs::permissions(home / "run", fs::perms::owner_all);
  std::ofstream(home / "service.env") << kEnv << "connectivityProbes=127.0.0.1:9\n";
  LineProcess service({"env", "HOME=" + (home / "home").string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                       "XDG_DATA_HOME=" + (home / "share").string(), "XDG_DOCUMENTS_DIR=" + (home / "docs").string(),
                       "XDG_RUNTIME_DIR=" + (home / "run").string(), "DISPLAY=" + display_.name(), KALVEX_OS_BINARY,
                       "--env-file", (home / "service.env").string()});
  ASSERT_TRUE(service.started());
  std::vector<std::string> lines;
  bool signOut = false, serving = false;
  while (!(signOut && serving)) {
    auto line = service.readLine(30s);
    ASSERT_TRUE(line) << "the program ended or stalled; so far:\n" << ::testing::PrintToString(lines);
    signOut = signOut || line->find("Sign Out Invoked") != std::string::npos;
    serving = serving || line->find("Serving data on port") != std::string::npos;
    lines.push_back(*line);
  }
  for (const auto& line : lines) EXPECT_EQ(line.find('\x1b'), std::string::npos) << ::testing::PrintToString(line);
  const fs::path logs = home / "share" / "com.kalvex.os" / "production" / "logs";
  ASSERT_TRUE(fs::is_directory(logs));
  for (const auto& file : fs::directory_iterator(logs)) {
    EXPECT_EQ(readText(file.path()).find('\x1b'), std::string::npos) << file.path();
  }
}

}  // namespace
}  // namespace kalvex::testing
