// What a generated call gets back: the status and the body (absent only when a hook answered
// without one).
#pragma once

#include <optional>
#include <string>

namespace kalvex::core {

struct ApiAnswer {
  int status = 500;
  std::optional<std::string> body;
};

}  // namespace kalvex::core
