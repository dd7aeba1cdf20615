// Launch on login, as the tray's "Launch on Login" entry sees it. The state lives on disk only;
// every toggle re-reads it, so what is shown is what the next login will do.
#pragma once

namespace kalvex::host {

class StartAtLogin {
 public:
  virtual ~StartAtLogin() = default;

  // Switches launch on login on or off. Neither reports failure to its caller: a failure is
  // written to standard output, and the answer is the state read back from disk afterwards.
  virtual bool loadLaunchAgent() = 0;
  virtual bool unloadLaunchAgent() = 0;

  // Whether the application will start at the next login. An entry that cannot be read counts
  // as off.
  virtual bool isEnabled() = 0;
};

}  // namespace kalvex::host
