// The desktop's end of the UI-interactions channel and the tray menu it feeds, without Qt: the
// service end is a second channel end on the same messenger, the delay a list of due work.
#include "host/ui_interactions.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "host/popover_menu.h"

namespace kalvex::host {
namespace {

using namespace std::chrono_literals;

// Desktop puts the interactions and a service-side MethodChannel on one ChannelMessenger, so calls
// made on the service end are answered by the interactions' handler. The scheduler lambda only
// records each delay and work item in due, so a test decides when delayed work runs.
struct Desktop {
  ChannelMessenger messenger;
  SignedInModel model;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> due;
  UIInteractions interactions{messenger, model, [this](std::chrono::milliseconds delay, std::function<void()> work) {
                                due.emplace_back(delay, std::move(work));
                              }};
  // Members are built in declaration order, so messenger and model exist before interactions and
  // service are constructed from them.
  MethodChannel service{messenger, UIInteractions::kChannel, ChannelEnd::service};

  // call returns whatever the reply callback stored. answer starts as a missingHandler result, so
  // that placeholder is what a test sees if no reply arrives before invokeMethod returns.
  MethodResult call(const std::string& method, Json arguments) {
    MethodResult answer = MethodResult::missingHandler("none");
    service.invokeMethod(method, std::move(arguments), [&](MethodResult result) { answer = std::move(result); });
    return answer;
  }
  // The queue is moved out before running, so work that schedules more work lands in a fresh due
  // and not in the vector being iterated. clear makes the moved-from vector certainly empty.
  // Delays are ignored and tasks run in queue order.
  void runDue() {
    auto work = std::move(due);
    due.clear();
    for (auto& [delay, task] : work) task();
  }
};

// Builds the argument object auth_state expects. port is taken as Json so a test can pass a number
// instead of a string.
Json authState(bool signedIn, const std::string& email, const std::string& version, Json port) {
  return Json{{"signedIn", signedIn}, {"email", email}, {"appVersion", version}, {"port", std::move(port)}};
}

TEST(HostUIInteractions, AuthStateReachesTheModelOneSecondLaterInArrivalOrder) {
  Desktop desktop;
  int notified = 0;
  desktop.model.observe([&] { ++notified; });
  // Before any call the model holds the defaults: signed out, no email, version 0.0.0 and an empty
  // port.
  EXPECT_EQ(desktop.model.state(), (AuthState{false, "", "0.0.0", ""}));

  auto first = desktop.call("auth_state", authState(true, "ada@example.com", "1.2.3", "1000"));
  EXPECT_TRUE(first.ok());
  EXPECT_EQ(first.value, Json(true)) << "answered at once";
  Json extra = authState(false, "", "1.2.4", "1001");
  extra["more"] = 7;  // an extra key is ignored
  EXPECT_TRUE(desktop.call("auth_state", extra).ok());

  // Both calls queue their update and leave the model alone until the work runs; the first entry
  // asks for a 1000 ms delay.
  ASSERT_EQ(desktop.due.size(), 2u);
  EXPECT_EQ(desktop.due[0].first, 1000ms);
  EXPECT_EQ(notified, 0) << "nothing changes before the second has passed";
  // Running the entries in queue order applies the states in arrival order, and each one notifies
  // the observer once, so notified ends at 2.
  desktop.due[0].second();
  EXPECT_EQ(desktop.model.state(), (AuthState{true, "ada@example.com", "1.2.3", "1000"}));
  desktop.due[1].second();
  EXPECT_EQ(desktop.model.state(), (AuthState{false, "", "1.2.4", "1001"}));
  EXPECT_EQ(notified, 2);
}

TEST(HostUIInteractions, MalformedAuthStateAndOtherMethodsChangeNothing) {
  Desktop desktop;
  desktop.call("auth_state", authState(true, "a@b.c", "1.0.0", "1000"));
  desktop.runDue();
  const AuthState before = desktop.model.state();

  Json missing = authState(false, "", "2.0.0", "2");
  missing.erase("email");
  // Each of these gets an error: null, an array instead of an object, a missing email, a numeric
  // port, a string signedIn and a null email.
  const std::vector<Json> malformed{
      nullptr, Json::array({true, "", "1", "2"}), missing, authState(false, "", "2.0.0", 1000),
      Json{{"signedIn", "true"}, {"email", ""}, {"appVersion", "2"}, {"port", "2"}},
      Json{{"signedIn", false}, {"email", nullptr}, {"appVersion", "2"}, {"port", "2"}}};
  for (const auto& arguments : malformed) {
    auto answer = desktop.call("auth_state", arguments);
    EXPECT_EQ(answer.kind, MethodResult::Kind::error) << arguments.dump();
  }
  // Any method other than auth_state gets notImplemented. Neither it nor the rejected calls queue
  // work, so the state set before stays.
  EXPECT_EQ(desktop.call("open", Json{{"scheme", "scheme"}}).kind, MethodResult::Kind::notImplemented);
  EXPECT_TRUE(desktop.due.empty());
  EXPECT_EQ(desktop.model.state(), before);
}

TEST(HostUIInteractions, CommandsLeaveAsBareNamesAndNothingElseIsSent) {
  Desktop desktop;
  std::vector<std::string> received;
  desktop.service.setMethodCallHandler([&](const std::string& method, const Json& arguments, MethodReply reply) {
    // Null arguments are recorded as the bare method name, so the expected list shows that
    // commands go out with no arguments.
    received.push_back(method + (arguments.is_null() ? "" : " " + arguments.dump()));
    reply(MethodResult::success());
  });
  // All seven kCommands are sent, then about again, which shows a repeat is sent too.
  for (auto command : UIInteractions::kCommands) desktop.interactions.sendInteraction(command);
  desktop.interactions.sendInteraction("about");
  EXPECT_EQ(received, (std::vector<std::string>{"sign_in", "sign_out", "add_integrations", "about", "get_help",
                                                "feedback", "quit", "about"}));
  // Names outside the command list throw invalid_argument before anything is sent, so received
  // stays at eight.
  EXPECT_THROW(desktop.interactions.sendInteraction("rm -rf /"), std::invalid_argument);
  EXPECT_THROW(desktop.interactions.sendInteraction("log"), std::invalid_argument);
  EXPECT_EQ(received.size(), 8u);
}

TEST(HostUIInteractions, QuitFallsBackWhenTheServiceHasNoHandlerYet) {
  Desktop desktop;
  int fallbacks = 0;
  // With no handler on the service end, quit runs the fallback once. Once a handler is set the
  // fallback is skipped, even though this handler never replies.
  desktop.interactions.sendInteraction("quit", [&] { ++fallbacks; });
  EXPECT_EQ(fallbacks, 1);
  desktop.service.setMethodCallHandler([](const std::string&, const Json&, MethodReply) {});
  desktop.interactions.sendInteraction("quit", [&] { ++fallbacks; });
  EXPECT_EQ(fallbacks, 1) << "a service that handles quit ends the process itself";
}

// Flattens entries to their text, with "--" for separators, so whole menus compare as string
// lists.
std::vector<std::string> texts(const std::vector<PopoverEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.kind == PopoverEntry::Kind::separator ? "--" : e.text);
  return out;
}

TEST(PopoverMenu, ShowsTheAccountVersionPortPagesAndQuit) {
  // tail is the part every menu below shares, from the launch entry down to Quit.
  const std::vector<std::string> tail{"--", "Launch Kalvex for Developers", "Discover Integrations", "--", "About",
                                      "--", "Get Help", "--", "Submit Feedback or Issues", "--", "Quit"};
  // Signed out, with a known launch-on-login state and an identity provider: the toggle, an
  // Account section offering Sign In..., the default version and an empty port.
  auto signedOut = texts(popoverEntries(AuthState{}, false, true));
  std::vector<std::string> expected{"Kalvex OS", "Launch on Login", "--", "Account", "Sign In...", "--",
                                    "Version: 0.0.0", "Port: "};
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(signedOut, expected);

  // Signed in without an address: an empty account line and "Sign Out...".
  auto entries = popoverEntries(AuthState{true, "", "1.2.3", "1000"}, std::nullopt, true);
  // A nullopt launch-on-login state leaves the toggle line out.
  expected = {"Kalvex OS", "--", "Account", "", "Sign Out...", "--", "Version: 1.2.3", "Port: 1000"};
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(texts(entries), expected);

  // When the launch-on-login state is known the toggle sits at index 1 and is checked when that
  // state is true.
  auto toggle = popoverEntries(AuthState{}, true, true)[1];
  EXPECT_EQ(toggle.kind, PopoverEntry::Kind::toggle);
  EXPECT_TRUE(toggle.checked);

  // Without an identity provider there is no account and nothing to sign in with.
  expected = {"Kalvex OS", "--", "Version: 0.0.0", "Port: "};
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(texts(popoverEntries(AuthState{}, std::nullopt, false)), expected);
}

TEST(PopoverMenu, EachActionMapsToItsCommand) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> table{
      {"sign_in", "sign_in"},   {"sign_out", "sign_out"}, {"integrations", "add_integrations"},
      {"about", "about"},       {"help", "get_help"},     {"feedback", "feedback"},
      {"quit", "quit"},         {"launch", std::nullopt}, {"launch_on_login", std::nullopt},
      {"email", std::nullopt},  {"log", std::nullopt}};
  // commandOf turns a menu item id into its channel command; ids with no command, such as launch,
  // launch_on_login, email and log, give nullopt.
  for (const auto& [id, command] : table) EXPECT_EQ(commandOf(id), command) << id;
}

}  // namespace
}  // namespace kalvex::host
