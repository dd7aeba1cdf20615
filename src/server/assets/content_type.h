// The MIME type of content told from its leading bytes alone (no file name).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kalvex::server {

// "image/gif", "image/jpeg", "image/png", "image/tiff", "image/webp", a few non-image types
// ("application/pdf", "application/postscript", "video/mp4", "model/gltf-binary"), or "" when
// nothing matches.
std::string sniffContentType(std::span<const uint8_t> bytes);

}  // namespace kalvex::server
