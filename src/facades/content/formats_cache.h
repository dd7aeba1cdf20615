// The process-wide cache of format content, keyed by format identifier.
//
// Filled by the first successful read of a format's content, emptied for a format only when
// that format is deleted; no bound and no eviction. A cached fragment is handed out as the same
// object on every read, and cached file bytes are shared by every record built from them.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "facades/content/content_file.h"

namespace kalvex::core {
struct FragmentFormat;
}

namespace kalvex::storage {

struct FormatsCache {
  std::unordered_map<std::string, std::shared_ptr<const core::FragmentFormat>> fragments;
  std::unordered_map<std::string, std::shared_ptr<const Bytes>> files;
};

}  // namespace kalvex::storage
