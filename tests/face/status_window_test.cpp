// The status window's faces, menus and developer page, driven as the state stream would.
#include "host/qt/status_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include "face/qt_app.h"
#include "service/deployment_info.h"
#include "service/env_conf.h"

namespace kalvex::face {
namespace {

using testing::labelTexts;
using testing::qtApp;

// Owns a StatusWindow wired to values the test can change. stops counts stopServer calls, and
// trayShown and developerMenu are handed to the window through callbacks, so a later change is
// seen the next time the window asks.
struct Window {
  // Declared first because members are built in declaration order, and Qt needs its application
  // object before any widget exists.
  QApplication& app = qtApp();
  int stops = 0;
  std::optional<std::string> developerMenu;
  bool trayShown = true;
  StatusWindow window{{.stopServer = [this] { ++stops; },
                       .trayShown = [this] { return trayShown; },
                       .developerMenu = [this] { return developerMenu; }}};

  QStringList menuTitles() const {
    QStringList out;
    for (QAction* a : window.menus()->actions()) out << a->text();
    return out;
  }
  // Returns null when either the menu title or the item text is missing; callers assert on that
  // before triggering.
  QAction* item(const QString& menu, const QString& text) const {
    for (QAction* a : window.menus()->actions()) {
      if (a->text() != menu) continue;
      for (QAction* i : a->menu()->actions()) {
        if (i->text() == text) return i;
      }
    }
    return nullptr;
  }
  // Only buttons visible within the window count, so a button with the same text on a hidden page
  // is not returned.
  QPushButton* button(const QString& text) const {
    for (auto* b : window.findChildren<QPushButton*>()) {
      if (b->text() == text && b->isVisibleTo(const_cast<StatusWindow*>(&window))) return b;
    }
    return nullptr;
  }
  // Sends a press and then a release at the logo's centre, the pair a click is made of.
  void tapLogo() {
    ASSERT_NE(window.logo(), nullptr);
    const QPointF centre = QRectF(window.logo()->rect()).center();
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, centre, window.logo()->mapToGlobal(centre), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(window.logo(), &event);
    }
  }
};

// Builds a serving state from a port and a startup duration given in microseconds.
service::ServerState serving(uint16_t port, int64_t micros) { return {port, std::chrono::microseconds(micros)}; }

TEST(StatusWindow, FacesFollowTheLatestEvent) {
  Window w;
  w.window.present();
  // The window is fixed at 333 by 333: its size and its minimum size are equal.
  EXPECT_EQ(w.window.size(), QSize(333, 333));
  EXPECT_EQ(w.window.minimumSize(), QSize(333, 333));
  EXPECT_EQ(w.window.windowTitle(), "Kalvex OS - An Operating system for File Fragments");
  EXPECT_TRUE(w.window.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(w.window.face(), StatusWindow::Face::loading);
  EXPECT_EQ(labelTexts(&w.window), QStringList{"Loading Kalvex OS..."});
  EXPECT_TRUE(w.window.menus()->isHidden()) << "no menu bar before the status page";

  // Outside text is plain text: markup shows as written.
  w.window.showError("Database <b>locked</b>\nsecond line");
  EXPECT_EQ(w.window.face(), StatusWindow::Face::error);
  EXPECT_EQ(labelTexts(&w.window), (QStringList{"Error!", "Database <b>locked</b>\nsecond line"}));
  for (auto* label : w.window.findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);

  // 850 µs reads "Started in 0ms", 1999 µs reads "1ms" and 1234900 µs reads "1234ms", so the
  // startup time is truncated to whole milliseconds, not rounded.
  w.window.showServing(serving(1000, 850));
  EXPECT_EQ(w.window.face(), StatusWindow::Face::status);
  EXPECT_EQ(labelTexts(&w.window),
            (QStringList{"Kalvex OS has Successfully Booted.", "Serving data on port 1000", "Started in 0ms",
                         "v" + QString::fromStdString(service::DeploymentInfo::tag())}));
  EXPECT_NE(w.button("Close Window"), nullptr);

  w.window.showServing(serving(1001, 1999));
  EXPECT_TRUE(labelTexts(&w.window).contains("Started in 1ms"));
  // Once the menu bar exists, an error face replaces the page but leaves the menus in place.
  w.window.showError("later failure");
  EXPECT_EQ(w.window.face(), StatusWindow::Face::error);
  EXPECT_EQ(w.menuTitles(), (QStringList{"Server", "Developer"})) << "the menu bar stays usable";
}

TEST(StatusWindow, MenusAndTheirCommands) {
  Window w;
  w.window.present();
  w.window.showServing(serving(1000, 1234900));
  EXPECT_TRUE(labelTexts(&w.window).contains("Started in 1234ms"));
  EXPECT_EQ(w.menuTitles(), (QStringList{"Server", "Developer"}));
  ASSERT_NE(w.item("Server", "Hide Window"), nullptr);
  ASSERT_NE(w.item("Server", "Stop Server"), nullptr);
  ASSERT_NE(w.item("Developer", "Open Developer Console"), nullptr);

  // Hiding must not stop the server; only Stop Server raises the stop count.
  w.item("Server", "Hide Window")->trigger();
  EXPECT_FALSE(w.window.isVisible());
  EXPECT_EQ(w.stops, 0);
  w.window.toggleVisible();
  EXPECT_TRUE(w.window.isVisible());
  w.button("Close Window")->click();
  EXPECT_FALSE(w.window.isVisible());
  // The window is shown again so that the Developer item below acts on a visible window.
  w.window.toggleVisible();

  w.item("Developer", "Open Developer Console")->trigger();
  EXPECT_EQ(w.window.face(), StatusWindow::Face::developer);
  w.item("Server", "Stop Server")->trigger();
  EXPECT_EQ(w.stops, 1);
}

// With no tray to show it again, closing keeps the window in the task list (minimised); a
// second start of the program brings it back either way.
TEST(StatusWindow, WithoutATrayCloseWindowMinimisesAndASecondStartBringsItBack) {
  Window w;
  w.trayShown = false;
  w.window.present();
  w.window.showServing(serving(1000, 1));
  // Both ways of closing are tried, and each must minimise the window rather than hide it while
  // there is no tray.
  for (const auto& close : std::vector<std::function<void()>>{[&] { w.button("Close Window")->click(); },
                                                              [&] { w.item("Server", "Hide Window")->trigger(); }}) {
    close();
    EXPECT_TRUE(w.window.isMinimized());
    w.window.bringBack();
    EXPECT_FALSE(w.window.isMinimized());
    EXPECT_TRUE(w.window.isVisible());
  }
  // With a tray, closing hides the window, and bringBack shows it again.
  w.trayShown = true;
  w.button("Close Window")->click();
  EXPECT_FALSE(w.window.isVisible());
  w.window.bringBack();
  EXPECT_TRUE(w.window.isVisible());
}

// The error's text can be selected and copied from the keyboard, to follow what it says.
TEST(StatusWindow, ErrorTextCanBeCopied) {
  Window w;
  w.window.present();
  w.window.showError("Setting \"dbMode\" is \"CLOUD\" in /x/.env");
  auto* text = w.window.findChild<QLabel*>("errorText");
  ASSERT_NE(text, nullptr);
  // The error label must be selectable from the keyboard, and its text as set must match the
  // message exactly.
  EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByKeyboard);
  EXPECT_EQ(testing::labelText(text), "Setting \"dbMode\" is \"CLOUD\" in /x/.env");
}

TEST(StatusWindow, DeveloperMenuFalseHidesBothWaysToTheDeveloperPage) {
  for (const std::optional<std::string>& value : {std::optional<std::string>("false"), std::optional<std::string>("False"),
                                                 std::optional<std::string>()}) {
    Window w;
    w.developerMenu = value;
    w.window.present();
    w.window.showServing(serving(1000, 0));
    // Only the exact lowercase "false" hides the Developer menu and the logo tap; "False" and an
    // unset value both leave them on.
    const bool allowed = value != "false";
    EXPECT_EQ(w.menuTitles().contains("Developer"), allowed) << value.value_or("(unset)");
    w.tapLogo();
    EXPECT_EQ(w.window.face(), allowed ? StatusWindow::Face::developer : StatusWindow::Face::status)
        << value.value_or("(unset)");
  }
}

TEST(StatusWindow, AStatusPageAfterAnErrorInstallsTheMenuBarAgain) {
  Window w;
  w.window.present();
  w.window.showServing(serving(1000, 0));
  // The setting changes after the menus were installed. The error face keeps the old menus, and
  // only the next status page reads the setting again.
  w.developerMenu = "false";
  w.window.showError("boom");
  EXPECT_EQ(w.menuTitles(), (QStringList{"Server", "Developer"}));
  w.window.showServing(serving(1000, 0));
  EXPECT_EQ(w.menuTitles(), QStringList{"Server"}) << "installed anew, reading the setting again";
}

TEST(StatusWindow, DeveloperPageListsBuildAndMaskedConfigurationAndGoesBack) {
  // The configuration mixes secret-looking values with one holding markup. The page must show the
  // keys, hide the values of clientId, segmentWriteKey and sentryDsn, and show the markup as
  // written.
  service::EnvConf::setupFromEnv({{"dbMode", "LOCAL"}, {"domain", "id.example"}, {"clientId", "client-secret"},
                                  {"endpoint", "https://api.example"}, {"segmentWriteKey", "write-key-secret"},
                                  {"sentryDsn", "https://secret@example/1"}, {"authORedirect", "r"},
                                  {"authODomain", "a"}, {"mixPanelApi", "m"}, {"mixPanelPrefsKey", "key <i>1</i>"},
                                  {"mixPanelToken", "t"}, {"mixPanelUserId", "u"}});
  Window w;
  w.window.present();
  w.window.showServing(serving(1000, 0));
  w.tapLogo();
  ASSERT_EQ(w.window.face(), StatusWindow::Face::developer);
  const QStringList texts = labelTexts(&w.window);
  // The first four labels are the build details in a fixed order, before any configuration line.
  ASSERT_GE(texts.size(), 4);
  EXPECT_EQ(texts.mid(0, 4),
            (QStringList{"Branch: " + QString::fromStdString(service::DeploymentInfo::branch()),
                         "Tag: " + QString::fromStdString(service::DeploymentInfo::tag()),
                         "Number: " + QString::fromStdString(service::DeploymentInfo::number()),
                         "SHA1: " + QString::fromStdString(service::DeploymentInfo::sha1())}));
  const QString all = texts.join("\n");
  EXPECT_TRUE(all.contains("clientId:")) << all.toStdString();
  EXPECT_TRUE(all.contains("key <i>1</i>")) << "shown as written";
  EXPECT_FALSE(all.contains("client-secret"));
  EXPECT_FALSE(all.contains("write-key-secret"));
  EXPECT_FALSE(all.contains("secret@example"));

  // Go Back returns to the status face with the serving details still shown.
  ASSERT_NE(w.button("Go Back"), nullptr);
  w.button("Go Back")->click();
  EXPECT_EQ(w.window.face(), StatusWindow::Face::status);
  EXPECT_TRUE(labelTexts(&w.window).contains("Serving data on port 1000"));
}

}  // namespace
}  // namespace kalvex::face
