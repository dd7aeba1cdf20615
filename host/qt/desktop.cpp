#include "host/qt/desktop.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>
#include <boost/asio/executor_work_guard.hpp>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "common/method_channel.h"
#include "host/companion_app.h"
#include "host/qt/guarded.h"
#include "host/qt/status_window.h"
#include "host/qt/tray.h"
#include "host/signed_in_model.h"
#include "host/ui_interactions.h"
#include "host/xdg_autostart.h"
#include "service/env_conf.h"
#include "service/logger.h"
#include "service/process_exit.h"
#include "service/web_pages.h"

namespace kalvex::face {

namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Runs `work` on the UI thread, from any thread.
void onUiThread(std::function<void()> work) {
  QMetaObject::invokeMethod(qApp, guarded(std::move(work)), Qt::QueuedConnection);
}

}  // namespace

bool displayAvailable() {
  if (isSet("QT_QPA_PLATFORM")) return true;
  // A display whose server is gone would end the process inside Qt: its socket must be there.
  if (isSet("WAYLAND_DISPLAY")) {
    std::filesystem::path socket = std::getenv("WAYLAND_DISPLAY");
    if (socket.is_relative() && isSet("XDG_RUNTIME_DIR")) socket = std::getenv("XDG_RUNTIME_DIR") / socket;
    if (std::filesystem::exists(socket)) return true;
  }
  if (isSet("DISPLAY")) {
    const std::string display = std::getenv("DISPLAY");
    const auto colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    const std::string host = display.substr(0, colon);
    // A display over the network cannot be checked cheaply; it is trusted.
    if (!host.empty() && host != "unix") return true;
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    return std::filesystem::exists("/tmp/.X11-unix/X" + number);
  }
  return false;
}

namespace {

std::atomic<StatusWindow*> shownWindow{nullptr};

// Whether a tray can show a hidden window again: a status-notifier host (or an older tray) is
// there. Stock GNOME has none.
bool trayShown() { return QSystemTrayIcon::isSystemTrayAvailable(); }

// The toolkit with the program's names: its window class "kalvex-os" is the desktop entry's
// StartupWMClass, and on Wayland the entry's own name identifies the window.
void setUpApplication() {
  QApplication::setApplicationName("kalvex-os");
  QGuiApplication::setDesktopFileName("com.kalvex.os");
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(programIcon());
  ChannelMessenger::process().setExecutor(ChannelEnd::host, onUiThread);
}

// The service loop on its own thread and the toolkit on this one, until the process ends. The
// loop stays up after a failed start, to be stopped by the user.
[[noreturn]] void runUntilStopped(boost::asio::io_context& loop, StatusWindow& window) {
  shownWindow = &window;
  window.present();
  auto keepRunning = boost::asio::make_work_guard(loop);
  std::thread service([&loop] {
    loop.run();
    service::exitProcess(0);
  });
  service.detach();
  QApplication::exec();
  service::exitProcess(0);
}

}  // namespace

void bringWindowBack() {
  if (!qApp) return;
  onUiThread([] {
    if (StatusWindow* window = shownWindow) window->bringBack();
  });
}

void run(int argc, char** argv, boost::asio::io_context& loop, service::StateStream& states) {
  QApplication app(argc, argv);
  setUpApplication();

  // A failed start still ends the process with a non-zero code once the user has read it.
  static std::atomic<bool> bootFailed{false};
  auto stop = [] { service::stopProcess(bootFailed ? 1 : 0); };

  StatusWindow window({.stopServer = stop,
                       .trayShown = trayShown,
                       .developerMenu = [] { return service::EnvConf::setting("DEVELOPER_MENU"); }});
  states.listen(
      [&window](const service::ServerState& state) { onUiThread([&window, state] { window.showServing(state); }); },
      [&window](std::exception_ptr failure) {
        bootFailed = true;
        const std::string text = service::errorText(failure);
        onUiThread([&window, text] { window.showError(text); });
      });

  host::SignedInModel model;
  host::UIInteractions interactions(
      ChannelMessenger::process(), model, [](std::chrono::milliseconds delay, std::function<void()> work) {
        QTimer::singleShot(delay, qApp, guarded(std::move(work)));
      });
  std::unique_ptr<host::XdgAutostart> autostart;
  try {
    autostart = std::make_unique<host::XdgAutostart>(host::XdgAutostart::forThisProcess());
  } catch (const std::exception& e) {
    service::logger().warning(std::string("Launch on login is not offered: ") + e.what());
  }
  const std::string installPage = service::WebPages::fromSettings().install;
  Tray tray({.model = &model,
             .interactions = &interactions,
             .startAtLogin = autostart.get(),
             .companion = host::CompanionApp(),
             .signInConfigured = service::EnvConf::signInConfigured(),
             .toggleWindow = [&window] { window.toggleVisible(); },
             .quit = stop,
             .offerInstall = [&window, installPage] {
               if (askToInstallCompanion(&window)) service::launchUrl(installPage);
             }});
  tray.show();
  runUntilStopped(loop, window);
}

void runFailedStart(int argc, char** argv, boost::asio::io_context& loop, const std::string& reason) {
  QApplication app(argc, argv);
  setUpApplication();
  // No tray: nothing could show a hidden window again, and there is no service to command.
  // No developer page either: the configuration it lists may not be there.
  StatusWindow window({.stopServer = [] { service::stopProcess(1); },
                       .trayShown = [] { return false; },
                       .developerMenu = [] { return std::optional<std::string>("false"); }});
  window.showError(reason);
  runUntilStopped(loop, window);
}

}  // namespace kalvex::face
