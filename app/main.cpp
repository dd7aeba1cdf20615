// The kalvex-os entry point: makes sure it is the user's only service for its data directory,
// reads the configuration and the build information, starts the crash reporter, creates the
// composition root and runs the service on the loop until the process is ended: headless, or
// with the status window and tray when there is a display. A start that fails ends the process
// with a non-zero code and the reason.
//
//   kalvex-os [--env-file <path>] [--] [kalvex://... links and other arguments...]
//   kalvex-os --help | --version
//
// --help and --version answer on standard output, and a usage error on standard error with exit
// code 2, before anything is started, locked or handed over, so they are safe to run beside a
// running service.
// Settings: the process environment, then the environment file (--env-file, else
// $XDG_CONFIG_HOME/Kalvex/.env, ~/.config/Kalvex/.env, which need not exist), then the defaults
// installed with the program (service/start_settings.h).
// Options are read only up to the first other argument (or "--"), so a link is never an option
// (app/command_line.h).
// A later start while the service runs hands its arguments to the running one and exits 0; the
// running one passes the links among them to the host's URL-scheme handler.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/signal_set.hpp>

#include "app/command_line.h"
#include "app/usage.h"
#include "common/console_line.h"
#include "common/errors.h"
#include "common/install_layout.h"
#include "common/json.h"
#include "common/method_channel.h"
#include "core/model/pkce.h"
#include "host/url_scheme_channel.h"
#include "host/xdg_autostart.h"
#include "server/runtime/state.h"
#include "service/crash_reporter.h"
#include "service/directory_finder.h"
#include "service/deployment_info.h"
#include "service/env_conf.h"
#include "service/env_file.h"
#include "service/logger.h"
#include "service/open_files_limit.h"
#include "service/os.h"
#include "service/process_exit.h"
#include "service/single_instance.h"
#include "service/start_settings.h"
#ifdef KALVEX_WITH_DESKTOP
#include "host/qt/desktop.h"
#endif

namespace {

using namespace kalvex;
using namespace kalvex::service;

// Ends the process at once: nothing in the graph is closed on the way out, but the log file
// and the crash-report queue are given their chance to finish.
[[noreturn]] void finish(int code) { exitProcess(code); }

// The orderly stop of a running service, then the exit.
boost::asio::awaitable<void> stopThenExit(OS& os, int code) {
  co_await os.stop();
  exitProcess(code);
}

// Where a failed start is shown besides the console: the window, when there is a display.
struct StartFailureView {
  int argc = 0;
  char** argv = nullptr;
  boost::asio::io_context* loop = nullptr;
  bool desktop = false;
};
StartFailureView failureView;

// The reason of a failed start: `logLine` in the log file, and the reason once on the console, in
// the closing line on standard error (the log's console line would say it a second time).
void sayStartFailed(const std::string& logLine, const std::string& reason) {
  logger().logBesideConsole(LogLevel::error, logLine);
  std::fprintf(stderr, "Kalvex OS could not start: %s\n", reason.c_str());
  std::fflush(stderr);
}

[[noreturn]] void failStart(const std::string& reason, const std::string& logLine = {}) {
  sayStartFailed(logLine.empty() ? reason : logLine, reason);
#ifdef KALVEX_WITH_DESKTOP
  if (failureView.desktop) face::runFailedStart(failureView.argc, failureView.argv, *failureView.loop, reason);
#endif
  finish(1);
}

// The host's thread: without a window the host's end of the channels runs on its own small loop.
class HostThread {
 public:
  HostThread() : thread_([this] { loop_.run(); }) {}
  ~HostThread() {
    guard_.reset();
    loop_.stop();
    thread_.join();
  }
  void post(std::function<void()> work) { boost::asio::post(loop_, std::move(work)); }

 private:
  boost::asio::io_context loop_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_{loop_.get_executor()};
  std::thread thread_;
};

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + controlEscaped(item);
  return out;
}

std::string readText(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error("Cannot open " + path);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// The identity-provider settings; without all three of domain, clientId and endpoint sign-in
// is off (no outside identity provider is configured) and the service starts without it. A
// sign-in state is published either way: the sign-in routes wait for the first one, and without
// settings they then fail at once instead of waiting forever.
void putSignInSettings() {
  if (!EnvConf::signInConfigured()) {
    logger().info("Sign-in is off: domain, clientId or endpoint is not set");
    server::State::instance().updatePKCE(std::make_shared<core::PKCE>());
    return;
  }
  core::Auth0Redirects redirects{.authenticated = EnvConf::auth0Redirect(),
                                 .unauthenticated = std::string(EnvConf::kWebApp)};
  core::Auth0 auth0{.domain = *EnvConf::domain(),
                    .client = *EnvConf::clientId(),
                    .audience = *EnvConf::endpoint(),
                    .redirects = redirects,
                    .oAuth = core::OAuth{}};
  auto pkce = std::make_shared<core::PKCE>();
  pkce->auth0 = std::move(auth0);
  server::State::instance().updatePKCE(pkce);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const CommandLine commandLine = readCommandLine(arguments);
  if (!commandLine.error.empty()) {
    std::fprintf(stderr, "%s\n", commandLine.error.c_str());
    std::exit(2);
  }
  if (commandLine.help || commandLine.version) {
    const std::string text = commandLine.help ? usageText() : versionText();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::exit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1);
  }
  // Every connection and content file takes a descriptor: the common soft limit (1,024) is far
  // below what the system allows this process.
  const OpenFilesLimit openFiles = raiseOpenFilesLimit();

  // Both ends of the method channels, each on its own thread.
  boost::asio::io_context loop;
#ifdef KALVEX_WITH_DESKTOP
  const bool desktop = face::displayAvailable();
#else
  const bool desktop = false;
#endif
  HostThread hostThread;
  ChannelMessenger::process().setExecutor(ChannelEnd::service,
                                          [&loop](auto work) { boost::asio::post(loop, std::move(work)); });
  ChannelMessenger::process().setExecutor(ChannelEnd::host, [&hostThread](auto work) { hostThread.post(work); });
  host::CustomUrlSchemeHandler urlSchemes(
      ChannelMessenger::process(),
      {.alert = printLine,
       .checkForUpdates = [] { logger().info("A link asked for an update check; this build does not update itself"); }});
  // The links among a start's arguments go to the host's handler, as the desktop's link events would.
  auto openLinks = [&urlSchemes, &hostThread](const std::vector<std::string>& operands) {
    for (const auto& operand : operands) {
      if (host::isProductUrl(operand)) hostThread.post([&urlSchemes, operand] { urlSchemes.handleUrl(operand); });
    }
  };

  // Only one service per user and data directory: a later start hands its arguments over.
  try {
    InstanceController::instance().setExecutor([&loop](auto work) { boost::asio::post(loop, std::move(work)); });
    onSecondInstance([&openLinks](std::vector<std::string> received) {
      printLine("Arguments passed along from second instance: " + argumentListText(received));
#ifdef KALVEX_WITH_DESKTOP
      // Starting the program again (its menu entry, a link) shows the window.
      face::bringWindowBack();
#endif
      // A list this version cannot read (an older version's start) opens no link.
      openLinks(readCommandLine(received).operands);
    });
    if (!isFirstInstance(arguments)) {
      printLine("Kalvex OS is already running; the arguments were passed to it.");
      std::_Exit(0);
    }
    // After the store has closed, so that no later start hands its arguments to a service
    // that has gone.
    static Subscription socketAtExit = beforeExit([] { InstanceController::instance().stopListening(); });
  } catch (const HandOverError& e) {
    std::fprintf(stderr, "Kalvex OS could not start: %s\n", e.what());
    std::_Exit(1);
  } catch (const std::exception& e) {
    failStart(e.what());
  }
  printLine("Arguments passed into first instance: " + argumentListText(arguments));
  // From here on a failed start is also shown in the window.
  failureView = {argc, argv, &loop, desktop};
  // The host has finished launching: its end of the channel is set and it greets the service,
  // whose end is set only later, when boot attaches (so the greeting finds no handler).
  urlSchemes.registerChannel();
  urlSchemes.hello();

  logger().debug("Starting OS_Server!");
  logger().debug(openFiles.text());
  if (!arguments.empty()) logger().debug("args: " + joined(arguments));
  // A launch-on-login entry that an earlier version wrote is brought to today's form (TryExec).
  try {
    if (host::XdgAutostart::forThisProcess().renew()) logger().info("The launch-on-login entry was renewed");
  } catch (const std::exception&) {
    // No home folder: there is no entry either.
  }

  logger().debug("Starting DotEnv");
  const EnvMap process = processEnvironment();
  const std::filesystem::path userFile =
      commandLine.envFile.empty() ? defaultEnvFilePath(process) : std::filesystem::path(commandLine.envFile);
  try {
    Environment::load(settingsFilesOfStart(commandLine.envFile, process), process);
  } catch (const std::exception& e) {
    failStart(std::string("Unable to load env file: ") + e.what() +
              ". Check the file given with --env-file, or start without it to use " +
              defaultEnvFilePath(process).string() + ".");
  }
  if (!std::filesystem::is_regular_file(defaultSettingsFile())) {
    logger().warning("The default settings " + defaultSettingsFile().string() + " are missing");
  }

  logger().debug("Starting EnvConf");
  EnvConf::setupFromEnv(Environment::map());
  EnvConf::warnAboutSettingsFiles();
  try {
    checkStartSettings(userFile);
  } catch (const std::exception& e) {
    failStart(e.what());
  }

  logger().debug("Starting DeploymentInfo");
  try {
    DeploymentInfo::load(parseJson(readText((bundleDirectory() / DeploymentInfo::kFile).string())));
  } catch (const std::exception& e) {
    logger().warning("Unable to load DeploymentInfo");
    logger().error(e.what());
  }
  logger().debug("Number: " + DeploymentInfo::number());
  logger().debug("Tag: " + DeploymentInfo::tag());
  logger().debug("Branch: " + DeploymentInfo::branch());
  logger().debug("SHA1: " + DeploymentInfo::sha1());

  logger().debug("Starting OS");
  putSignInSettings();
  CrashReporter::instance().init(EnvConf::sentryDsn(), makeCurlCrashTransport());

  std::unique_ptr<OS> os;
  Subscription view;
  try {
    logger().debug("Starting OS");
    os = std::make_unique<OS>(loop);
    logger().debug("Starting UI");
    // The headless view of the state stream: the start-up text, or the failure and an exit.
    view = os->stream().listen(
        [&](const ServerState& state) {
          std::printf("%s\n", state.startUpText().c_str());
          std::fflush(stdout);
          // The service's end of the channel exists now: the links this start was given can go.
          openLinks(commandLine.operands);
        },
        [desktop](std::exception_ptr failure) {
          // Said once on each output: headless, the log file's line and the closing line on
          // standard error; with a desktop the log line, and the window shows it until the server
          // is stopped.
          if (desktop) {
            logger().error("Error!", failure);
            return;
          }
          sayStartFailed("Error!  ERROR: " + errorText(failure), errorText(failure));
          stopProcess(1);
        });
  } catch (const std::exception& e) {
    failStart(e.what(), std::string("The service could not be created  ERROR: ") + e.what());
  }
  // Every stop (the signals, the window, the tray, the desktop's quit call) closes the service in
  // order on its loop before the process ends.
  setOrderlyStop([&loop, service = os.get()](int code) {
    boost::asio::co_spawn(loop, stopThenExit(*service, code), boost::asio::detached);
  });
  // A stop asked by the session or the terminal ends the process the same way as the quit menu.
  boost::asio::signal_set stopSignals(loop, SIGTERM, SIGINT);
  stopSignals.async_wait([](const boost::system::error_code& error, int) {
    if (!error) stopProcess(0);
  });
#ifdef KALVEX_WITH_DESKTOP
  if (desktop) {
    os->useDesktop();
    face::run(argc, argv, loop, os->stream());
  }
#endif
  loop.run();
  finish(0);
}
