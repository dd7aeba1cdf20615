// The build information from "assets/deployment.json": number, tag, branch and commit hash.
#pragma once

#include <string>

#include "common/json.h"

namespace kalvex::service {

class DeploymentInfo {
 public:
  static constexpr const char* kFile = "assets/deployment.json";

  // Reads "channel", "number", "tag", "branch" and "sha1" in this order; each must be a JSON
  // string (TypeError at the first that is not). Members read before a failure stay set.
  static void load(const Json& json);
  // Restores the initial values (they stand when no file could be loaded).
  static void reset();

  static const std::string& number();
  static const std::string& tag();
  static const std::string& branch();
  static const std::string& sha1();
  // The tag, except that "unknown" reads as "1.0.0".
  static std::string version();
};

}  // namespace kalvex::service
