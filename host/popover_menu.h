// What the tray's menu shows: the status-bar popover's content (name, launch on login, account,
// version and port) followed by the tray's pages and quit, as a list a toolkit can draw.
//
// Identifiers name entries for the actions; texts are shown as they stand (an e-mail address is
// data and shown verbatim).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/signed_in_model.h"

namespace kalvex::host {

struct PopoverEntry {
  enum class Kind { label, action, toggle, separator };

  Kind kind = Kind::action;
  std::string id;
  std::string text;
  bool checked = false;  // Kind::toggle

  bool operator==(const PopoverEntry&) const = default;
};

// The entries for `state`; the "Launch on Login" toggle only when `launchOnLogin` is known, and
// the account with its sign-in row only when `signInConfigured` (otherwise it could do nothing).
std::vector<PopoverEntry> popoverEntries(const AuthState& state, std::optional<bool> launchOnLogin,
                                         bool signInConfigured);

// The service command an action entry sends, or nothing for entries handled on the desktop
// ("launch", "launch_on_login") and for labels.
std::optional<std::string> commandOf(const std::string& entryId);

}  // namespace kalvex::host
