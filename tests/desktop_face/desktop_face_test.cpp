// The running program's window and tray on a real X server and session bus.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/service_process.h"
#include "common/json.h"
#include "desktop_face/desktop_session.h"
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
    auto size = screenshot(window.id, kScreenshots / (name + ".xwd"));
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
  {
    ServiceProcess first(home_.path(), kEnv, KALVEX_OS_BINARY, {}, desktopEnvironment());
    ASSERT_TRUE(first.waitFor("Serving data on port (\\d+)")) << first.output();
    auto window = waitForWindow(kTitle, "IsViewable");
    ASSERT_TRUE(window) << "no window";
    expectFace(*window, "status");
    stopServer(*window);
    EXPECT_EQ(first.waitExit(20s), 0) << first.output();
  }
  fs::path store;
  for (const auto& entry : fs::recursive_directory_iterator(home_.path())) {
    if (entry.path().filename() == "db.sqlite") store = entry.path();
  }
  ASSERT_FALSE(store.empty());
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

TEST_F(DesktopFace, ErrorFaceStaysUntilStoppedAndTheExitSaysTheStartFailed) {
  ServiceProcess service(home_.path(), "DEVELOPER_MENU=true\n", KALVEX_OS_BINARY, {}, desktopEnvironment());
  ASSERT_TRUE(service.waitFor("Error!")) << service.output();
  auto window = waitForWindow(kTitle, "IsViewable");
  ASSERT_TRUE(window);
  expectFace(*window, "error");
  EXPECT_FALSE(service.waitExit(1s)) << "the window keeps the failure on screen";
  stopServer(*window);
  EXPECT_EQ(service.waitExit(20s), 1) << service.output();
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
  const std::vector<std::string> expected{"(Kalvex OS)", "Launch on Login [ ]", "--", "(Account)", "Sign In...", "--",
                                          "(Version: " KALVEX_VERSION ")", "(Port: " + *port + ")", "--",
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

  watcher.send("click Quit");
  watcher.readLine();
  EXPECT_EQ(service.waitExit(20s), 0) << service.output();
}

}  // namespace
}  // namespace kalvex::testing
