// The process-wide cache of format content, keyed by format identifier.
//
// Filled by the first successful read of a format's content (or by the creation that wrote
// it, with what that read would give), emptied for a format when that
// format is deleted, and bounded: each kind keeps at most `budgetBytes()` (a setting) of
// content, the least recently read leaving first. A cached fragment is handed out as the same
// object on every read while it is held, and cached file bytes are shared by every record built
// from them.
#pragma once

#include <memory>
#include <string>

#include "common/bounded_cache.h"

#include "facades/content/content_file.h"

namespace kalvex::core {
struct FragmentFormat;
}

namespace kalvex::storage {

struct FormatsCache {
  static constexpr size_t kDefaultBudgetBytes = 16u * 1024 * 1024;
  // The budget of each kind, for caches made afterwards (FormatsDatabaseFacade::
  // setContentCacheBudget changes it for the process's cache too).
  static size_t& budgetBytes();

  FormatsCache() = default;
  FormatsCache(FormatsCache&&) = default;
  FormatsCache& operator=(FormatsCache&&) = default;
  FormatsCache(const FormatsCache&) = delete;
  FormatsCache& operator=(const FormatsCache&) = delete;

  BoundedCache<std::shared_ptr<const core::FragmentFormat>> fragments{budgetBytes()};
  BoundedCache<std::shared_ptr<const Bytes>> files{budgetBytes()};
};

}  // namespace kalvex::storage
