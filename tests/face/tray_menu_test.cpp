// The tray's menu built from the sign-in model, and what its entries do.
#include "host/qt/tray.h"

#include <gtest/gtest.h>

#include <QAction>

#include "face/qt_app.h"

namespace kalvex::face {
namespace {

using testing::qtApp;

// FakeStartAtLogin keeps launch-at-login in a plain flag. Load and unload each return the flag's
// new value, so loading reports true and unloading reports false. isEnabled reads the flag back.
class FakeStartAtLogin : public host::StartAtLogin {
 public:
  bool loadLaunchAgent() override { return enabled = true; }
  bool unloadLaunchAgent() override { return enabled = false; }
  bool isEnabled() override { return enabled; }
  bool enabled = false;
};

// Fixture that builds a Tray around a sign-in model and a UIInteractions on an in-process
// messenger. The tray's callbacks only bump counters, so tests can see which of them fired and how
// often.
struct TrayUnderTest {
  ChannelMessenger messenger;
  host::SignedInModel model;
  // The third argument runs each piece of work at once on the calling thread, so a test can check
  // the effects of a menu command right after triggering it.
  host::UIInteractions interactions{messenger, model, [](auto, std::function<void()> work) { work(); }};
  // This is the service end of the interactions channel; tests install a handler here to record
  // which methods the tray's entries send.
  MethodChannel service{messenger, host::UIInteractions::kChannel, ChannelEnd::service};
  FakeStartAtLogin autostart;
  int toggles = 0;
  int quits = 0;
  int installOffers = 0;
  std::unique_ptr<Tray> tray;

  // A Qt application has to exist before the tray builds its widgets. The companion query always
  // returns nothing, so no companion is ever found here.
  TrayUnderTest() {
    qtApp();
    tray = std::make_unique<Tray>(TrayOptions{
        .model = &model,
        .interactions = &interactions,
        .startAtLogin = &autostart,
        .companion = host::CompanionApp([](const auto&, auto) { return std::nullopt; }),
        .signInConfigured = true,
        .toggleWindow = [this] { ++toggles; },
        .quit = [this] { ++quits; },
        .offerInstall = [this] { ++installOffers; }});
  }
  // Renders the menu as text, for example an unchecked "Launch on Login" becomes "Launch on Login
  // [ ]" and a separator becomes "--".
  QStringList entries() const {
    QStringList out;
    for (QAction* a : tray->menu()->actions()) {
      out << (a->isSeparator() ? "--" : a->text() + (a->isCheckable() ? (a->isChecked() ? " [x]" : " [ ]") : ""));
    }
    return out;
  }
  // Returns the first action whose raw text matches exactly, or nullptr when none does, so an "&"
  // must be written doubled to match.
  QAction* entry(const QString& text) const {
    for (QAction* a : tray->menu()->actions()) {
      if (a->text() == text) return a;
    }
    return nullptr;
  }
};

TEST(TrayMenu, FollowsTheSignInModel) {
  TrayUnderTest t;
  EXPECT_EQ(t.tray->icon()->toolTip(), "Kalvex OS");
  const QStringList tail{"--", "Launch Kalvex for Developers", "Discover Integrations", "--", "About", "--",
                         "Get Help", "--", "Submit Feedback or Issues", "--", "Quit"};
  EXPECT_EQ(t.entries(), QStringList({"Kalvex OS", "Launch on Login [ ]", "--", "Account", "Sign In...", "--",
                                      "Version: 0.0.0", "Port: "}) +
                             tail);
  EXPECT_FALSE(t.entry("Version: 0.0.0")->isEnabled()) << "information lines are not commands";

  // An address with "&" is shown as it is, not as a shortcut mark.
  t.model.update({true, "ada&bob@example.com", "1.2.3", "1000"});
  // Qt reads a single "&" in action text as a shortcut marker, so the tray doubles it and the
  // stored text holds "&&".
  EXPECT_EQ(t.entries(), QStringList({"Kalvex OS", "Launch on Login [ ]", "--", "Account", "ada&&bob@example.com",
                                      "Sign Out...", "--", "Version: 1.2.3", "Port: 1000"}) +
                             tail);
}

TEST(TrayMenu, EntriesSendTheirCommandsAndToggleLaunchOnLogin) {
  TrayUnderTest t;
  std::vector<std::string> sent;
  // The handler records each method name in order and never replies.
  t.service.setMethodCallHandler([&](const std::string& method, const Json&, MethodReply) { sent.push_back(method); });
  for (const char* text : {"Sign In...", "Discover Integrations", "About", "Get Help", "Submit Feedback or Issues",
                           "Quit"}) {
    ASSERT_NE(t.entry(text), nullptr) << text;
    t.entry(text)->trigger();
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"sign_in", "add_integrations", "about", "get_help", "feedback", "quit"}));
  EXPECT_EQ(t.quits, 0) << "the service ends the process";

  t.entry("Launch on Login")->trigger();
  EXPECT_TRUE(t.autostart.enabled);
  // The check mark is read only after pending events have run, because the tray is expected to
  // refresh it through the event loop.
  QCoreApplication::processEvents();
  EXPECT_TRUE(t.entry("Launch on Login")->isChecked());

  t.entry("Launch Kalvex for Developers")->trigger();
  EXPECT_EQ(t.installOffers, 1) << "no companion: its install page is offered";

  // A plain click (Trigger) toggles the window, but a context-menu request does not, so the count
  // is 1.
  t.tray->icon()->activated(QSystemTrayIcon::Trigger);
  t.tray->icon()->activated(QSystemTrayIcon::Context);
  EXPECT_EQ(t.toggles, 1);
}

// No handler is installed on the service here, so Quit falls back to the tray's own quit callback.
TEST(TrayMenu, QuitBeforeTheServiceListensEndsTheProcessItself) {
  TrayUnderTest t;
  t.entry("Quit")->trigger();
  EXPECT_EQ(t.quits, 1);
}

}  // namespace
}  // namespace kalvex::face
