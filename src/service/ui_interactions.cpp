/*
 * Connects the desktop's method channel to the service. The constructor routes incoming calls to
 * handle and posts follow onto the loop; follow subscribes to the current-user stream and queues
 * the current value. enqueue drops a repeat of the last value and starts at most one drain
 * coroutine, which awaits report for each queued id in turn, so each "auth_state" carries the
 * state its own value produced. Commands that need a loopback client run as detached coroutines on
 * the loop; page commands answer at once.
 */
#include "service/ui_interactions.h"


#include "common/console_line.h"
#include "common/record/record.h"
#include "service/deployment_info.h"
#include "service/logger.h"
#include "service/process_exit.h"

namespace kalvex::service {

namespace asio = boost::asio;

namespace {

// Answers the desktop once the loopback client is there (an error when it cannot be had), then
// runs `call` to its end; its failure is logged, the desktop learns the outcome from the next
// "auth_state".
template <class Result>
server::Task<void> startOsCall(server::OSInternalServer& server, MethodReply reply,
                               server::Task<Result> (core::OSApi::*call)(), const char* what) {
  // The client is fetched before any reply, so the desktop gets an error when it cannot be had,
  // and success only once the call can be made.
  std::shared_ptr<core::OSApi> api;
  try {
    api = co_await server.internal().get();
  } catch (const std::exception& e) {
    reply(MethodResult::error("error", e.what()));
    co_return;
  }
  // Replying before awaiting the call means the desktop's answer never waits on the call itself; a
  // later failure is only logged.
  reply(MethodResult::success());
  try {
    co_await ((*api).*call)();
  } catch (const std::exception& e) {
    logger().error(std::string(what) + " did not finish", e);
  }
}

}  // namespace

UIInteractionsOptions UIInteractionsOptions::forService() {
  return UIInteractionsOptions{.appVersion = DeploymentInfo::version(),
                               .pages = WebPages::fromSettings(),
                               .launcher = server::openInSystemBrowser,
                               .quit = [] { stopProcess(0); }};
}

UIInteractions::UIInteractions(asio::any_io_executor loop, server::UserInternalServer& user,
                               server::OSInternalServer& server, uint16_t port, UIInteractionsOptions options)
    : loop_(std::move(loop)),
      user_(user),
      server_(server),
      port_(port),
      options_(std::move(options)),
      channel_(*options_.messenger, kChannel, ChannelEnd::service) {
  // Posting the service end's work onto the loop puts handle and the reply callbacks on the same
  // thread as the rest of this object's state, which has no locks.
  options_.messenger->setExecutor(ChannelEnd::service,
                                  [loop = loop_](std::function<void()> work) { asio::post(loop, std::move(work)); });
  channel_.setMethodCallHandler(
      [this](const std::string& method, const Json& arguments, MethodReply reply) { handle(method, arguments, reply); });
  // The posted follow may run after this object is gone; the weak pointer expires when alive_ is
  // destroyed with the object, and the task then does nothing.
  std::weak_ptr<bool> alive = alive_;
  asio::post(loop_, [this, alive] {
    if (alive.lock()) follow();
  });
}

UIInteractions::~UIInteractions() {
  // Clearing the handler and cancelling the subscription stop the channel and the stream from
  // calling into a destroyed object.
  channel_.setMethodCallHandler({});
  subscription_.cancel();
}

void UIInteractions::follow() {
  auto& facade = user_.currentUserFacade();
  try {
    auto& stream = facade.stream();
    subscription_ = stream.subscribe([this](const std::optional<std::string>& id) { enqueue(id); });
  } catch (const std::exception& e) {
    // No stream, no "auth_state"; the commands still work.
    logger().error("The desktop cannot follow the current user", e);
    return;
  }
  // The stream tells changes only: start from the current user as it stands.
  std::optional<std::string> current;
  // A failed snapshot leaves current empty, so the first report is the signed-out state.
  try {
    current = facade.snapshot();
  } catch (const std::exception&) {
  }
  enqueue(current);
}

void UIInteractions::enqueue(std::optional<std::string> userId) {
  // The store's watch may repeat the value the report started from.
  if (lastValue_ && *lastValue_ == userId) return;
  // lastValue_ wraps an optional so that its empty state means nothing reported yet, distinct from
  // a reported sign-out (an empty id); the first value, even a sign-out, always passes.
  lastValue_ = userId;
  pending_.push_back(std::move(userId));
  // While a drain awaits a report, new values only join the queue it is emptying, which keeps
  // reports in arrival order.
  if (draining_) return;
  draining_ = true;
  asio::co_spawn(loop_, drain(), asio::detached);
}

server::Task<void> UIInteractions::drain() {
  auto alive = alive_;
  while (!pending_.empty()) {
    auto next = std::move(pending_.front());
    pending_.pop_front();
    co_await report(std::move(next));
  }
  // Cleared only once the queue is empty, so a value enqueued during the last report is taken by
  // this loop rather than by a second drain.
  draining_ = false;
}

server::Task<void> UIInteractions::report(std::optional<std::string> userId) {
  if (!userId) {
    signedIn_ = false;
    email_.clear();
    printLine(colouredText("35", "Sign Out Invoked", options_.colours));
    sendAuthState();
    co_return;
  }
  try {
    auto api = co_await user_.internal().get();
    const core::ReturnedUserProfile answer = co_await api->userSnapshot();
    // The store has moved on since this value: a later one reports what it is now.
    if (answer.user && std::string(answer.user->id) != *userId) co_return;
    if (answer.user) {
      // Signed in even without an address on the profile: the account line is then empty.
      signedIn_ = true;
      email_ = answer.user->email.value_or("");
    }
  } catch (const std::exception& e) {
    // A failed read sends no "auth_state", so the desktop keeps the state of the last value that
    // was reported.
    logger().error("The signed-in user could not be read for the desktop", e);
    co_return;
  }
  printLine(colouredText("32", "Sign In Invoked", options_.colours));
  sendAuthState();
}

void UIInteractions::sendAuthState() {
  // The port goes as decimal text, e.g. 8080 as "8080".
  Json arguments{{"signedIn", signedIn_}, {"email", email_}, {"appVersion", options_.appVersion},
                 {"port", std::to_string(port_)}};
  channel_.invokeMethod("auth_state", std::move(arguments), [](MethodResult result) {
    // An error result or any value other than boolean true prints "false".
    const bool answer = result.ok() && result.value.is_boolean() && result.value.get<bool>();
    printLine(answer ? "true" : "false");
  });
}

// The arguments are ignored by every command. Page commands and unknown methods reply at once,
// "quit" sends no reply, and the coroutine commands reply from their coroutines.
void UIInteractions::handle(const std::string& method, const Json&, MethodReply reply) {
  printLine("Method call: " + method);
  const WebPages& pages = options_.pages;
  // launchUrl does not throw, so the reply follows even when the page is off or the launch fails.
  auto open = [&](const std::string& url) {
    launchUrl(url, options_.launcher);
    reply(MethodResult::success());
  };
  if (method == "sign_in") {
    asio::co_spawn(loop_, signIn(std::move(reply)), asio::detached);
  } else if (method == "sign_out") {
    asio::co_spawn(loop_,
                   startOsCall(server_, std::move(reply), &core::OSApi::signOutOfOS, "The sign-out from the desktop"),
                   asio::detached);
  } else if (method == "add_integrations") {
    open(pages.integrations);
  } else if (method == "about") {
    open(pages.about);
  } else if (method == "get_help") {
    open(pages.help);
  } else if (method == "feedback") {
    open(pages.feedback);
  } else if (method == "quit") {
    if (options_.quit) options_.quit();
  } else if (method == "log") {
    asio::co_spawn(loop_, log(std::move(reply)), asio::detached);
  } else {
    // Unknown methods still succeed, so the desktop is not left waiting for an answer.
    reply(MethodResult::success());
  }
}

server::Task<void> UIInteractions::signIn(MethodReply reply) {
  // One browser sign-in at a time: another press while one is open would start a second one.
  if (signingIn_) {
    printLine("A sign-in is already in progress");
    reply(MethodResult::success());
    co_return;
  }
  signingIn_ = true;
  co_await startOsCall(server_, std::move(reply), &core::OSApi::signIntoOS, "The sign-in from the desktop");
  // Cleared only after the whole call has ended, so a press during it is answered without starting
  // a second call.
  signingIn_ = false;
}

server::Task<void> UIInteractions::log(MethodReply reply) {
  std::optional<core::ReturnedUserProfile> answer;
  try {
    auto api = co_await user_.internal().get();
    answer = co_await api->userSnapshot();
  } catch (const std::exception& e) {
    reply(MethodResult::error("error", e.what()));
    co_return;
  }
  // The separator is ",." twenty times plus a final ",", 41 characters above and below the
  // profile.
  std::string separator;
  for (int i = 0; i < 20; ++i) separator += ",.";
  separator += ",";
  // answer is always set here: a failed read has already replied with an error and returned.
  printLine(separator + "\n" + (answer->user ? record::toString(*answer->user) : "null") + "\n" + separator);
  reply(MethodResult::success());
}

}  // namespace kalvex::service
