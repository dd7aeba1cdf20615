// Random version-4 UUIDs in their usual 36-character lower-case text form.
#pragma once

#include <string>

namespace kalvex::service {

std::string newUuidV4();

}  // namespace kalvex::service
