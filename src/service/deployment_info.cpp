/*
 * Keeps the build information in one process-wide Values record. load fills it from parsed
 * deployment JSON and reset restores its defaults. The getters read the record, and version maps
 * the "unknown" tag to "1.0.0".
 */
#include "service/deployment_info.h"

#include "common/errors.h"

namespace kalvex::service {
namespace {

struct Values {
  std::string number = "0";
  std::string tag = "unknown";
  std::string branch = "unknown";
  std::string sha1 = "0";
};

Values& values() {
  // Function-local static made on first use; its defaults are the same ones reset restores.
  static Values v;
  return v;
}

const std::string& text(const Json& json, const char* key) {
  if (!json.is_object()) throw TypeError("The deployment information is not a JSON object");
  auto found = json.find(key);
  if (found == json.end() || !found->is_string()) {
    throw TypeError(std::string("Deployment value \"") + key + "\" is missing or not a text");
  }
  return found->get_ref<const std::string&>();
}

}  // namespace

void DeploymentInfo::load(const Json& json) {
  // Only checks that "channel" is a text; its value is not kept.
  text(json, "channel");
  values().number = text(json, "number");
  values().tag = text(json, "tag");
  values().branch = text(json, "branch");
  values().sha1 = text(json, "sha1");
}

void DeploymentInfo::reset() { values() = Values{}; }

const std::string& DeploymentInfo::number() { return values().number; }
const std::string& DeploymentInfo::tag() { return values().tag; }
const std::string& DeploymentInfo::branch() { return values().branch; }
const std::string& DeploymentInfo::sha1() { return values().sha1; }
std::string DeploymentInfo::version() { return tag() == "unknown" ? "1.0.0" : tag(); }

}  // namespace kalvex::service
