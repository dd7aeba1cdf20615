// The tray icon (a StatusNotifierItem where the desktop has a watcher): tooltip "Kalvex OS", a
// click shows or hides the status window, and its menu carries the popover's content: the
// account with "Sign In..." or "Sign Out...", the version and port, launch on login, the
// companion application, the maker's pages and "Quit".
//
// UI thread only.
#pragma once

#include <QMenu>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <string>

#include "host/companion_app.h"
#include "host/signed_in_model.h"
#include "host/start_at_login.h"
#include "host/ui_interactions.h"

namespace kalvex::face {

struct TrayOptions {
  host::SignedInModel* model = nullptr;
  host::UIInteractions* interactions = nullptr;
  // Null when launch on login cannot be offered; the entry is then left out.
  host::StartAtLogin* startAtLogin = nullptr;
  host::CompanionApp companion;
  // Whether an identity provider is configured; without one no sign-in row is offered.
  bool signInConfigured = false;
  std::function<void()> toggleWindow;
  // Ends the process when the service cannot be asked to (it has not booted).
  std::function<void()> quit;
  // Shows the install page when the companion application is missing ("Not Detected").
  std::function<void()> offerInstall;
};

class Tray {
 public:
  static constexpr const char* kTooltip = "Kalvex OS";

  explicit Tray(TrayOptions options);
  ~Tray();

  void show() { icon_->show(); }
  QSystemTrayIcon* icon() const { return icon_.get(); }
  QMenu* menu() const { return menu_.get(); }

  // What choosing the entry `id` does (`checked`: a toggle's new state).
  void choose(const std::string& id, bool checked);

 private:
  void rebuild();

  TrayOptions options_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
};

// The companion application's "Not Detected" question; true when "Install" was chosen.
bool askToInstallCompanion(QWidget* parent);

}  // namespace kalvex::face
