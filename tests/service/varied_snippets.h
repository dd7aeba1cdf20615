// Stored snippets that differ from one another, as a user's do: copies of one snippet would share
// their kept texts and hide what a route costs per asset.
#pragma once

#include <string>

namespace kalvex::service::testing {

// A Python function of a hundred lines, each line's names and values its own.
inline std::string variedSnippet(int n) {
  std::string text = "def handler_" + std::to_string(n) + "(event):\n";
  for (int line = 0; line < 100; ++line) {
    text += "    value_" + std::to_string(line) + " = event.get('key_" + std::to_string(n * 41 + line) + "', " +
            std::to_string(n ^ (line * 7919)) + ")\n";
  }
  return text;
}

}  // namespace kalvex::service::testing
