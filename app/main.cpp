// The kalvex-os entry point: reads the configuration and the build information, starts the
// crash reporter, creates the composition root and runs the service headless on the loop until
// the process is ended. A start that fails ends the process with a non-zero code and the reason.
//
//   kalvex-os [--env-file <path>] [other arguments...]
//
// Without --env-file the environment file is $XDG_CONFIG_HOME/Kalvex/.env (~/.config/Kalvex/.env).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/install_layout.h"
#include "common/json.h"
#include "core/model/pkce.h"
#include "server/state.h"
#include "service/crash_reporter.h"
#include "service/data_directory_lock.h"
#include "service/directory_finder.h"
#include "service/deployment_info.h"
#include "service/env_conf.h"
#include "service/env_file.h"
#include "service/logger.h"
#include "service/os.h"

namespace {

using namespace kalvex;
using namespace kalvex::service;

// Ends the process at once: nothing in the graph is closed on the way out, but the log file
// and the crash-report queue are given their chance to finish.
[[noreturn]] void finish(int code) {
  std::fflush(stdout);
  logger().fileOutput().waitIdle();
  CrashReporter::instance().waitIdle();
  std::fflush(stdout);
  std::_Exit(code);
}

[[noreturn]] void failStart(const std::string& reason) {
  std::fprintf(stderr, "Kalvex OS could not start: %s\n", reason.c_str());
  finish(1);
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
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
  if (!EnvConf::domain() || !EnvConf::clientId() || !EnvConf::endpoint()) {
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
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string envFile;
  for (size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "--env-file") envFile = arguments[i + 1];
  }

  logger().debug("Starting OS_Server!");
  if (!arguments.empty()) logger().debug("args: " + joined(arguments));

  logger().debug("Starting DotEnv");
  const EnvMap process = processEnvironment();
  if (envFile.empty()) envFile = defaultEnvFilePath(process).string();
  try {
    Environment::load(envFile, process);
  } catch (const std::exception& e) {
    logger().error("Unable to load env file", e);
    failStart("Unable to load env file " + envFile);
  }

  logger().debug("Starting EnvConf");
  EnvConf::setupFromEnv(Environment::map());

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

  // One service per data directory, decided before the store is touched.
  std::unique_ptr<DataDirectoryLock> dataLock;
  try {
    dataLock = std::make_unique<DataDirectoryLock>(DirectoryFinder::instance().data());
  } catch (const std::exception& e) {
    logger().error(e.what());
    failStart(e.what());
  }

  boost::asio::io_context loop;
  std::unique_ptr<OS> os;
  Subscription view;
  try {
    logger().debug("Starting OS");
    os = std::make_unique<OS>(loop);
    logger().debug("Starting UI");
    // The headless view of the state stream: the start-up text, or the failure and an exit.
    view = os->stream().listen(
        [](const ServerState& state) {
          std::printf("%s\n", state.startUpText().c_str());
          std::fflush(stdout);
        },
        [](std::exception_ptr failure) {
          const std::string reason = errorText(failure);
          logger().error("Error!", failure);
          std::fprintf(stderr, "Error!\n%s\n", reason.c_str());
          failStart(reason);
        });
  } catch (const std::exception& e) {
    logger().error("The service could not be created", e);
    failStart(e.what());
  }
  loop.run();
  finish(0);
}
