// Random version-4 UUIDs in their 36-character lowercase text form.
#pragma once

#include <string>

namespace kalvex::database {

std::string randomUuidV4();

}  // namespace kalvex::database
