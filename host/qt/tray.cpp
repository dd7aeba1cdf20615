/*
 * Builds the tray icon and its menu from the sign-in state and carries out chosen entries. The
 * constructor ties a plain click to the window toggle and observes the model, so each state change
 * rebuilds the menu. rebuild connects every actionable entry to choose by its id. choose handles
 * launch on login and the companion here, and sends other ids, once commandOf maps them, to the
 * service.
 */
#include "host/qt/tray.h"

#include <QMessageBox>
#include <QPushButton>

#include "host/popover_menu.h"
#include "host/qt/guarded.h"
#include "host/qt/status_window.h"

namespace kalvex::face {

namespace {

// A menu entry's text as Qt shows it: "&" would otherwise mark a shortcut letter.
QString menuText(const std::string& text) { return QString::fromStdString(text).replace("&", "&&"); }

}  // namespace

Tray::Tray(TrayOptions options) : options_(std::move(options)), menu_(std::make_unique<QMenu>()) {
  icon_ = std::make_unique<QSystemTrayIcon>(programIcon());
  icon_->setToolTip(kTooltip);
  icon_->setContextMenu(menu_.get());
  QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                   guarded([this](QSystemTrayIcon::ActivationReason reason) {
                     // Only a plain click toggles the window; other activation reasons are
                     // ignored.
                     if (reason == QSystemTrayIcon::Trigger && options_.toggleWindow) options_.toggleWindow();
                   }));
  if (options_.model) options_.model->observe([this] { rebuild(); });
  rebuild();
}

// icon_ is declared after menu_ and so is destroyed first; the menu is detached from it while both
// still exist.
Tray::~Tray() { icon_->setContextMenu(nullptr); }

void Tray::rebuild() {
  // Without a model the entries come from a default state: signed out, empty email, version
  // "0.0.0".
  const host::AuthState state = options_.model ? options_.model->state() : host::AuthState{};
  std::optional<bool> launchOnLogin;
  if (options_.startAtLogin) launchOnLogin = options_.startAtLogin->isEnabled();
  menu_->clear();
  for (const auto& entry : host::popoverEntries(state, launchOnLogin, options_.signInConfigured)) {
    using Kind = host::PopoverEntry::Kind;
    if (entry.kind == Kind::separator) {
      menu_->addSeparator();
      continue;
    }
    QAction* action = menu_->addAction(menuText(entry.text));
    action->setData(QString::fromStdString(entry.id));
    // Labels stay disabled and get no handler.
    if (entry.kind == Kind::label) {
      action->setEnabled(false);
      continue;
    }
    if (entry.kind == Kind::toggle) {
      action->setCheckable(true);
      action->setChecked(entry.checked);
    }
    QObject::connect(action, &QAction::triggered, menu_.get(),
                     guarded([this, id = entry.id](bool checked) { choose(id, checked); }));
  }
}

void Tray::choose(const std::string& id, bool checked) {
  if (id == "launch_on_login") {
    if (options_.startAtLogin) checked ? options_.startAtLogin->loadLaunchAgent() : options_.startAtLogin->unloadLaunchAgent();
    // What is shown is what the next login will do.
    QMetaObject::invokeMethod(menu_.get(), guarded([this] { rebuild(); }), Qt::QueuedConnection);
    return;
  }
  if (id == "launch") {
    // A failed launch leads to the install offer, when one is set.
    if (!options_.companion.launch() && options_.offerInstall) options_.offerInstall();
    return;
  }
  auto command = host::commandOf(id);
  if (!command || !options_.interactions) return;
  // Only "quit" carries a fallback: options_.quit ends the process when the service has no handler
  // yet.
  if (*command == "quit") {
    options_.interactions->sendInteraction(*command, options_.quit);
  } else {
    options_.interactions->sendInteraction(*command);
  }
}

bool askToInstallCompanion(QWidget* parent) {
  QMessageBox box(parent);
  box.setIcon(QMessageBox::Warning);
  box.setTextFormat(Qt::PlainText);
  box.setText("Not Detected");
  box.setInformativeText("Please make sure Kalvex for Developers is installed on your machine");
  QPushButton* install = box.addButton("Install", QMessageBox::AcceptRole);
  box.addButton("Close", QMessageBox::RejectRole);
  box.exec();
  // False for "Close" or a box dismissed any other way.
  return box.clickedButton() == install;
}

}  // namespace kalvex::face
