// The service's end of the "com.kalvex.os/ui_interactions" channel: tells the desktop who is
// signed in ("auth_state" on every current-user value) and carries out the desktop's commands
// (sign in and out, the maker's pages, quit).
//
// Lives on the service loop: the channel's service end is posted there, the current-user stream
// and the loopback clients are used there. Current-user values are reported one at a time in the
// order they came, each with the state it produced.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "common/console_line.h"
#include "common/method_channel.h"
#include "common/stream.h"
#include "server/http/asio.h"
#include "server/os/os_internal_server.h"
#include "server/user/user_internal_server.h"
#include "service/web_pages.h"

namespace kalvex::service {

struct UIInteractionsOptions {
  // The application's version without its build number.
  std::string appVersion;
  WebPages pages;
  server::UrlLauncher launcher = server::openInSystemBrowser;
  // How "quit" ends the process.
  std::function<void()> quit;
  ChannelMessenger* messenger = &ChannelMessenger::process();
  // Whether the sign-in lines carry colour codes: only on a terminal.
  bool colours = standardOutputIsTerminal();

  // The running service's: the deployment's version, the pages of the settings, the system
  // browser, the process's exit path and messenger.
  static UIInteractionsOptions forService();
};

class UIInteractions {
 public:
  static constexpr const char* kChannel = "com.kalvex.os/ui_interactions";

  // Sets the channel's handler at once (and posts the service end's work onto `loop`); the
  // first "auth_state" follows from the loop.
  UIInteractions(boost::asio::any_io_executor loop, server::UserInternalServer& user,
                 server::OSInternalServer& server, uint16_t port, UIInteractionsOptions options);
  UIInteractions(const UIInteractions&) = delete;
  UIInteractions& operator=(const UIInteractions&) = delete;
  ~UIInteractions();

  bool signedIn() const { return signedIn_; }
  const std::string& email() const { return email_; }

 private:
  void handle(const std::string& method, const Json& arguments, MethodReply reply);
  void follow();
  void enqueue(std::optional<std::string> userId);
  server::Task<void> drain();
  server::Task<void> report(std::optional<std::string> userId);
  void sendAuthState();
  server::Task<void> signIn(MethodReply reply);
  server::Task<void> log(MethodReply reply);

  boost::asio::any_io_executor loop_;
  server::UserInternalServer& user_;
  server::OSInternalServer& server_;
  uint16_t port_;
  UIInteractionsOptions options_;
  MethodChannel channel_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  bool signedIn_ = false;
  std::string email_;
  Subscription subscription_;
  std::deque<std::optional<std::string>> pending_;
  std::optional<std::optional<std::string>> lastValue_;
  bool draining_ = false;
  bool signingIn_ = false;
};

}  // namespace kalvex::service
