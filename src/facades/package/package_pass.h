// PackagePass: while one lives on this thread, the flattened form of each format and of each
// asset is built once and copied after that. Packaging one asset needs them again and again: for
// its formats, its preview and original, the asset of each format, each tag and website.
// Packaging only reads, and it reads rows as stored, so a copy is what building again would give.
// Passes nest: the outermost one keeps the forms and drops them when it ends.
#pragma once

#include <memory>
#include <string>

#include "core/model/flattened_asset.h"
#include "core/model/flattened_format.h"

namespace kalvex::storage {

class PackagePass {
 public:
  PackagePass();
  ~PackagePass();
  PackagePass(const PackagePass&) = delete;
  PackagePass& operator=(const PackagePass&) = delete;

  // The form kept under `id` by the current pass; nothing outside a pass or when none is kept.
  template <class T>
  static const T* find(const std::string& id);
  // Keeps a copy of `form` under `id` while the current pass lives; nothing outside a pass.
  template <class T>
  static void keep(const std::string& id, const T& form);

 private:
  struct Forms;
  static thread_local Forms* current_;
  std::unique_ptr<Forms> forms_;
};

}  // namespace kalvex::storage
