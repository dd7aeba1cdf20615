// The service's end of the UI-interactions channel over a really booted service: the current
// user changed in the store, read back over the loopback API, reported as "auth_state" to a
// desktop end on the process's messenger; the desktop's commands carried out.
#include "service/ui_interactions.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "service/booted_os.h"
#include "support/waiting_list.h"

namespace kalvex::service {
namespace {

using namespace std::chrono_literals;

// The desktop's end: records every call, answers "auth_state" true.
class DesktopEnd {
 public:
  DesktopEnd() {
    ChannelMessenger::process().setHandler(
        ChannelEnd::host, UIInteractions::kChannel, [this](const std::string& method, const Json& arguments, MethodReply reply) {
          calls_.add(Json{{"method", method}, {"arguments", arguments}});
          reply(MethodResult::success(true));
        });
  }
  ~DesktopEnd() { ChannelMessenger::process().setHandler(ChannelEnd::host, UIInteractions::kChannel, {}); }

  // The first `count` calls, waiting up to ten seconds for them.
  std::vector<Json> waitFor(size_t count) { return calls_.waitFor(count, 10s); }

 private:
  kalvex::testing::WaitingList<Json> calls_;
};

// Calls from the desktop, answered on the service end.
MethodResult command(const std::string& method) {
  std::promise<MethodResult> answer;
  ChannelMessenger::process().invoke(ChannelEnd::host, UIInteractions::kChannel, method, nullptr,
                                     [&answer](MethodResult result) { answer.set_value(std::move(result)); });
  return server::testing::waitWithin(answer.get_future(), "The answer to " + method);
}

Json authState(bool signedIn, const std::string& email, unsigned port) {
  return Json{{"method", "auth_state"},
              {"arguments",
               {{"signedIn", signedIn}, {"email", email}, {"appVersion", "9.9.9"}, {"port", std::to_string(port)}}}};
}

class UIInteractionsTest : public testing::BootedOS {
 protected:
  void SetUp() override {
    options_.appVersion = "9.9.9";
    options_.pages = WebPages{"https://app.test/integrations", "http://app.test/about", "https://help.test/",
                              "https://feedback.test/form", "https://kalvex.test/install"};
    options_.launcher = [this](const std::string& url) {
      std::lock_guard lock(mutex_);
      opened_.push_back(url);
    };
    options_.quit = [this] { ++quits_; };
    // As on a terminal: the sign-in lines in colour (the real program's plain form when its
    // output is a pipe is tested with the executable itself).
    options_.colours = true;
  }
  void start() {
    loop_->call([this] {
      interactions_ = std::make_unique<UIInteractions>(loop_->executor(), os_->user(), os_->server(), port_, options_);
      return 0;
    });
  }
  void onLoop(std::function<void()> work) {
    loop_->call([&work] {
      work();
      return 0;
    });
  }
  static void addUser(const std::string& id, std::optional<std::string> email) {
    os_->database().createUser(database::MoorUser{.id = id, .email = std::move(email)});
  }

  UIInteractionsOptions options_;
  std::unique_ptr<UIInteractions> interactions_;  // kept: it lives as long as the service
  std::mutex mutex_;
  std::vector<std::string> opened_;
  std::atomic<int> quits_{0};
};

TEST_F(UIInteractionsTest, ReportsEachCurrentUserInOrderWithTheStateItMade) {
  DesktopEnd desktop;
  ::testing::internal::CaptureStdout();
  start();
  auto calls = desktop.waitFor(1);
  ASSERT_EQ(calls.size(), 1u) << "the first report comes without any change";
  EXPECT_EQ(calls[0], authState(false, "", port_));
  EXPECT_TRUE(calls[0]["arguments"]["port"].is_string());

  onLoop([] {
    addUser("ada", "ada@example.com");
    addUser("no-mail", std::nullopt);
  });
  const std::vector<std::pair<std::optional<std::string>, Json>> steps{
      {"ada", authState(true, "ada@example.com", port_)},
      {"no-mail", authState(true, "", port_)},              // signed in, only without an address
      {"nobody-stored", authState(true, "", port_)},        // no stored profile: the last state again
      {std::nullopt, authState(false, "", port_)}};
  for (size_t i = 0; i < steps.size(); ++i) {
    const auto& [user, expected] = steps[i];
    onLoop([&user] {
      if (user) {
        os_->user().currentUserFacade().create(*user);
      } else {
        os_->user().currentUserFacade().remove();
      }
    });
    calls = desktop.waitFor(i + 2);
    ASSERT_EQ(calls.size(), i + 2) << user.value_or("(sign-out)");
    EXPECT_EQ(calls.back(), expected) << user.value_or("(sign-out)");
  }
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("\x1b[35mSign Out Invoked\x1b[0m"), std::string::npos) << console;
  EXPECT_NE(console.find("\x1b[32mSign In Invoked\x1b[0m"), std::string::npos) << console;

  // A sign-in and a sign-out in quick succession, neither waited for: the sign-out needs no
  // profile read, yet nothing reported after it says signed in.
  onLoop([] { os_->user().currentUserFacade().create("ada"); });
  onLoop([] { os_->user().currentUserFacade().remove(); });
  // The sign-out's report is waited for, however late a loaded machine makes the sign-in's
  // profile read before it (a hang guard of 60 s); then a while longer for anything after it.
  const Json signedOut = authState(false, "", port_);
  for (const auto until = std::chrono::steady_clock::now() + 60s;
       (calls.size() < 6 || calls.back() != signedOut) && std::chrono::steady_clock::now() < until;) {
    calls = desktop.waitFor(std::max<size_t>(calls.size() + 1, 6));
  }
  std::this_thread::sleep_for(500ms);
  calls = desktop.waitFor(6);
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(calls.back(), authState(false, "", port_));
  EXPECT_FALSE(interactions_->signedIn());
}

TEST_F(UIInteractionsTest, CommandsOpenOnlyHttpsPagesAndNeverRunAnything) {
  start();
  ::testing::internal::CaptureStdout();
  for (const char* method : {"add_integrations", "about", "get_help", "feedback", "no_such_method"}) {
    auto answer = command(method);
    EXPECT_TRUE(answer.ok()) << method;
    EXPECT_TRUE(answer.value.is_null()) << method;
  }
  const std::string console = ::testing::internal::GetCapturedStdout();
  {
    std::lock_guard lock(mutex_);
    EXPECT_EQ(opened_, (std::vector<std::string>{"https://app.test/integrations", "https://help.test/",
                                                 "https://feedback.test/form"}));
  }
  EXPECT_NE(console.find("Cannot Launch Url"), std::string::npos) << "the http about page is refused";
  EXPECT_NE(console.find("Method call: no_such_method"), std::string::npos);
}

TEST_F(UIInteractionsTest, QuitEndsTheProcessWithoutAnAnswer) {
  start();
  std::atomic<bool> answered{false};
  ChannelMessenger::process().invoke(ChannelEnd::host, UIInteractions::kChannel, "quit", nullptr,
                                     [&](MethodResult) { answered = true; });
  for (int i = 0; i < 500 && quits_ == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(quits_, 1);
  onLoop([] {});
  EXPECT_FALSE(answered);
}

TEST_F(UIInteractionsTest, ASecondSignInWhileOneIsOpenIsIgnored) {
  start();
  ::testing::internal::CaptureStdout();
  std::promise<void> both;
  int answers = 0;
  // Both arrive in the same loop turn; the first is still on its way through the API.
  for (int i = 0; i < 2; ++i) {
    ChannelMessenger::process().invoke(ChannelEnd::host, UIInteractions::kChannel, "sign_in", nullptr,
                                       [&](MethodResult result) {
                                         EXPECT_TRUE(result.ok());
                                         if (++answers == 2) both.set_value();
                                       });
  }
  server::testing::waitWithin(both.get_future(), "Both sign-in answers");
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("A sign-in is already in progress"), std::string::npos) << console;
}

TEST_F(UIInteractionsTest, LogPrintsTheCurrentUserBetweenSeparators) {
  start();
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(command("log").ok());
  const std::string console = ::testing::internal::GetCapturedStdout();
  const std::string separator = ",.,.,.,.,.,.,.,.,.,.,.,.,.,.,.,.,.,.,.,.,";
  EXPECT_NE(console.find(separator + "\nnull\n" + separator + "\n"), std::string::npos) << console;
}

}  // namespace
}  // namespace kalvex::service
