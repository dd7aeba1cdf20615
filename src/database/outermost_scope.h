// A scope that nests: the outermost one makes the object in its slot and drops it when it ends;
// the inner ones use what is there.
#pragma once

#include <memory>

namespace kalvex::database {

template <class T>
class OutermostScope {
 public:
  explicit OutermostScope(std::unique_ptr<T>& slot) : slot_(slot), outermost_(!slot) {
    if (outermost_) slot_ = std::make_unique<T>();
  }
  ~OutermostScope() {
    if (outermost_) slot_.reset();
  }
  OutermostScope(const OutermostScope&) = delete;
  OutermostScope& operator=(const OutermostScope&) = delete;

 private:
  std::unique_ptr<T>& slot_;
  bool outermost_;
};

}  // namespace kalvex::database
