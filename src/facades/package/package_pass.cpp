/*
 * Keeps, for each thread, the flattened formats and assets built during the outermost live
 * PackagePass. The first constructor on a thread owns a Forms and points current_ at it; inner
 * passes own nothing, and the owner's destructor clears current_. find and keep choose the map by
 * overloading on a null pointer of the asked type, do nothing when no pass is live, and keep
 * replaces an entry under the same id.
 */
#include "facades/package/package_pass.h"

#include <unordered_map>

namespace kalvex::storage {

struct PackagePass::Forms {
  std::unordered_map<std::string, core::FlattenedFormat> formats;
  std::unordered_map<std::string, core::FlattenedAsset> assets;

  auto& of(const core::FlattenedFormat*) { return formats; }
  auto& of(const core::FlattenedAsset*) { return assets; }
};

// There is one pointer per thread, so passes on different threads never share forms.
thread_local PackagePass::Forms* PackagePass::current_ = nullptr;

PackagePass::PackagePass() {
  if (current_) return;
  forms_ = std::make_unique<Forms>();
  current_ = forms_.get();
}

PackagePass::~PackagePass() {
  if (forms_) current_ = nullptr;
}

template <class T>
const T* PackagePass::find(const std::string& id) {
  if (!current_) return nullptr;
  auto& forms = current_->of(static_cast<const T*>(nullptr));
  auto found = forms.find(id);
  return found == forms.end() ? nullptr : &found->second;
}

template <class T>
void PackagePass::keep(const std::string& id, const T& form) {
  if (current_) current_->of(static_cast<const T*>(nullptr)).insert_or_assign(id, form);
}

template const core::FlattenedFormat* PackagePass::find(const std::string&);
template const core::FlattenedAsset* PackagePass::find(const std::string&);
template void PackagePass::keep(const std::string&, const core::FlattenedFormat&);
template void PackagePass::keep(const std::string&, const core::FlattenedAsset&);

}  // namespace kalvex::storage
