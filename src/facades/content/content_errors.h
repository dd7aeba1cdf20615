// Failures of the content-file layer. Messages name paths and causes, never content.
#pragma once

#include "common/errors.h"

namespace kalvex::storage {

class ContentPathError : public Exception {
 public:
  using Exception::Exception;
};

class ContentFileError : public Exception {
 public:
  using Exception::Exception;
};

class ContentDecodeError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace kalvex::storage
