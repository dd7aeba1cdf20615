// The desktop's end of the "com.kalvex.os/ui_interactions" channel: takes the service's
// "auth_state" into the sign-in model, one second after it arrives, and sends the tray's
// commands to the service as bare method names.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "common/method_channel.h"
#include "host/signed_in_model.h"

namespace kalvex::host {

class UIInteractions {
 public:
  static constexpr const char* kChannel = "com.kalvex.os/ui_interactions";
  // The commands the service carries out.
  static constexpr std::array<std::string_view, 7> kCommands{
      "sign_in", "sign_out", "add_integrations", "about", "get_help", "feedback", "quit"};

  // Runs `work` on the UI thread after `delay`; calls with equal delays run in call order.
  using Delay = std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;

  // Sets the host's handler on the channel (replacing any earlier one). `model` must outlive it.
  UIInteractions(ChannelMessenger& messenger, SignedInModel& model, Delay delay,
                 std::chrono::milliseconds settle = std::chrono::seconds(1));
  UIInteractions(const UIInteractions&) = delete;
  UIInteractions& operator=(const UIInteractions&) = delete;
  ~UIInteractions();

  // "auth_state" with well-formed arguments: answered true at once, the model updated after the
  // settle time. Malformed: answered with an error and nothing changes. Any other method:
  // not implemented.
  void handle(const std::string& method, const Json& arguments, const MethodReply& reply);

  // Sends one of kCommands with no arguments; no answer is asked for. Anything else is refused
  // with std::invalid_argument (nothing from elsewhere becomes a call).
  void sendInteraction(std::string_view method);
  // As above, with `unhandled` run on the UI thread when the service has no handler yet.
  void sendInteraction(std::string_view method, std::function<void()> unhandled);

 private:
  MethodChannel channel_;
  SignedInModel& model_;
  Delay delay_;
  std::chrono::milliseconds settle_;
};

}  // namespace kalvex::host
