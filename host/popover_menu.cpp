/*
 * Builds the tray popover as an ordered list of entries, and maps an entry's id to the service
 * command it sends. popoverEntries picks the optional rows from the auth state and two flags. When
 * the user picks an action, its id goes through commandOf, which gives nothing for ids handled on
 * the desktop.
 */
#include "host/popover_menu.h"

#include <map>

namespace kalvex::host {

namespace {

using Kind = PopoverEntry::Kind;

PopoverEntry label(std::string id, std::string text) { return {Kind::label, std::move(id), std::move(text)}; }
PopoverEntry action(std::string id, std::string text) { return {Kind::action, std::move(id), std::move(text)}; }
// Separators carry an empty id and text, so any two separators compare equal.
PopoverEntry separator() { return {Kind::separator, {}, {}}; }

}  // namespace

std::vector<PopoverEntry> popoverEntries(const AuthState& state, std::optional<bool> launchOnLogin,
                                         bool signInConfigured) {
  std::vector<PopoverEntry> entries{label("title", "Kalvex OS")};
  // The checked flag takes the known value; with no value the row is left out.
  if (launchOnLogin) entries.push_back({Kind::toggle, "launch_on_login", "Launch on Login", *launchOnLogin});
  entries.push_back(separator());
  if (signInConfigured) {
    entries.push_back(label("account", "Account"));
    // Signed out with sign-in configured, the list runs: title, separator, Account, Sign In...,
    // separator, version, port, separator, then the launch and page actions down to Quit, 18
    // entries in all.
    if (state.signedIn) {
      entries.push_back(label("email", state.email));
      entries.push_back(action("sign_out", "Sign Out..."));
    } else {
      entries.push_back(action("sign_in", "Sign In..."));
    }
    entries.push_back(separator());
  }
  entries.push_back(label("version", "Version: " + state.appVersion));
  entries.push_back(label("port", "Port: " + state.port));
  entries.push_back(separator());
  entries.push_back(action("launch", "Launch Kalvex for Developers"));
  // The tray's pages, a separator between each two.
  entries.push_back(action("integrations", "Discover Integrations"));
  entries.push_back(separator());
  entries.push_back(action("about", "About"));
  entries.push_back(separator());
  entries.push_back(action("help", "Get Help"));
  entries.push_back(separator());
  entries.push_back(action("feedback", "Submit Feedback or Issues"));
  entries.push_back(separator());
  entries.push_back(action("quit", "Quit"));
  return entries;
}

std::optional<std::string> commandOf(const std::string& entryId) {
  // Ids are mapped, not passed through: "integrations" and "help" send commands with other names.
  // Any id not listed, such as "launch" or a label's id, gets nothing.
  static const std::map<std::string, std::string, std::less<>> commands{
      {"sign_in", "sign_in"},  {"sign_out", "sign_out"}, {"integrations", "add_integrations"},
      {"about", "about"},      {"help", "get_help"},     {"feedback", "feedback"},
      {"quit", "quit"}};
  auto found = commands.find(entryId);
  if (found == commands.end()) return std::nullopt;
  return found->second;
}

}  // namespace kalvex::host
