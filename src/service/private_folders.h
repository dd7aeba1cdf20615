// What the service keeps of the user's outside the store — its identity files, logs, the sealing
// key and its location, the data folder's lock — is private: folders 0700, files 0600. New ones
// are made that way; this narrows what an older version left readable by others.
#pragma once

#include <filesystem>

namespace kalvex::service {

// At start, before anything is read: `support` is the support folder, `data` the data folder.
// Only what belongs to this user is changed, never through a link; a failure is not fatal.
void tightenPrivateFiles(const std::filesystem::path& support, const std::filesystem::path& data);

}  // namespace kalvex::service
