// The status window: a small frameless window with its own title bar (minimise button and drag
// area), the application's menu bar and one of its faces: loading, "Error!" with the failure's
// text, the status page of a booted service, or the developer page stacked over it.
//
// UI thread only. Text that comes from outside (a failure's text, configuration values) is shown
// as plain text.
#pragma once

#include <QMenuBar>
#include <QStackedWidget>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "service/server_state.h"

namespace kalvex::face {

struct StatusWindowOptions {
  // Ends the process ("Stop Server").
  std::function<void()> stopServer;
  // Whether a hidden window can be shown again from a tray (a status-notifier host is there);
  // asked at each "Close Window". Without one the window is minimised instead of hidden.
  std::function<bool()> trayShown;
  // The value of "DEVELOPER_MENU" as it stands now; read at each use.
  std::function<std::optional<std::string>()> developerMenu;
};

class StatusWindow : public QWidget {
 public:
  static constexpr int kSize = 333;
  static constexpr const char* kTitle = "Kalvex OS - An Operating system for File Fragments";

  enum class Face { loading, error, status, developer };

  explicit StatusWindow(StatusWindowOptions options);

  void showError(const std::string& text);
  void showServing(const service::ServerState& state);
  // The developer page over the status page; refused unless "DEVELOPER_MENU" allows it.
  void openDeveloperPage();
  // "Go Back": the page below the developer page.
  void goBack();
  // "Close Window" / "Hide Window" hide it, or minimise it when no tray could show it again; a
  // tray click shows or hides it.
  void hideWindow();
  void toggleVisible();
  // Shown, restored from a minimised state and raised (a second start of the program).
  void bringBack();
  // Size, minimum size, title, the centre of the screen, shown.
  void present();

  Face face() const { return face_; }
  QMenuBar* menus() const { return menuBar_; }
  // The logo of the status page (a tap opens the developer page).
  QWidget* logo() const { return logo_; }

 private:
  void setFace(Face face, QWidget* page);
  void installMenuBar();
  bool developerAllowed() const;
  QWidget* buildTitleBar();
  QWidget* buildLoading();
  QWidget* buildDeveloperPage();

  StatusWindowOptions options_;
  QMenuBar* menuBar_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QWidget* statusPage_ = nullptr;
  QWidget* developerPage_ = nullptr;
  QWidget* logo_ = nullptr;
  Face face_ = Face::loading;
  Face below_ = Face::status;
};

// The status page's logo, drawn.
QPixmap kalvexLogo(int size);
// The program's icon for the window and the tray: the theme's files installed with the program
// (found from the executable), else the drawn logo.
QIcon programIcon();

}  // namespace kalvex::face
