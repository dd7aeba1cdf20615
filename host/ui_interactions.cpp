/*
 * Connects the host end of the channel to the sign-in model: incoming calls reach handle, which
 * checks "auth_state" and schedules the model update through the injected delay, while
 * sendInteraction lets only the fixed command names out.
 */
#include "host/ui_interactions.h"

#include <algorithm>
#include <stdexcept>

namespace kalvex::host {

UIInteractions::UIInteractions(ChannelMessenger& messenger, SignedInModel& model, Delay delay,
                               std::chrono::milliseconds settle)
    : channel_(messenger, kChannel, ChannelEnd::host), model_(model), delay_(std::move(delay)), settle_(settle) {
  channel_.setMethodCallHandler(
      [this](const std::string& method, const Json& arguments, MethodReply reply) { handle(method, arguments, reply); });
}

UIInteractions::~UIInteractions() { channel_.setMethodCallHandler({}); }

void UIInteractions::handle(const std::string& method, const Json& arguments, const MethodReply& reply) {
  if (method != "auth_state") {
    reply(MethodResult::notImplemented());
    return;
  }
  auto state = parseAuthState(arguments);
  if (!state) {
    reply(MethodResult::error("bad_arguments", "auth_state needs signedIn, email, appVersion and port"));
    return;
  }
  // Capturing the model and a copy of the state, not this, keeps the delayed work independent of
  // this object.
  SignedInModel* model = &model_;
  delay_(settle_, [model, state = *state] { model->update(state); });
  // The reply goes out before the update runs, so true means accepted, not yet applied.
  reply(MethodResult::success(true));
}

void UIInteractions::sendInteraction(std::string_view method) { sendInteraction(method, nullptr); }

void UIInteractions::sendInteraction(std::string_view method, std::function<void()> unhandled) {
  if (std::find(kCommands.begin(), kCommands.end(), method) == kCommands.end()) {
    throw std::invalid_argument("Not a command of the desktop: " + std::string(method));
  }
  MethodReply reply;
  // Without a fallback the reply stays empty, so no answer is asked for; with one, every result
  // other than missingHandler is ignored.
  if (unhandled) {
    reply = [unhandled = std::move(unhandled)](MethodResult result) {
      if (result.kind == MethodResult::Kind::missingHandler) unhandled();
    };
  }
  channel_.invokeMethod(std::string(method), nullptr, std::move(reply));
}

}  // namespace kalvex::host
