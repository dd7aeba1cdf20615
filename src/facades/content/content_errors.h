// Failures of the content-file layer. Messages name paths and causes, never content.
#pragma once

#include <filesystem>
#include <string>

#include "common/answered_failure.h"
#include "common/errors.h"
#include "facades/facade_error.h"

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

// A format's content file that cannot be read back: missing, unreadable, empty, not gzip, or a
// text that is not UTF-8. It is the data on disk that is damaged, not the request: answered 500
// with a message that says so (never "not found"), without a crash report. The file is left as
// it is. `what()` is the reader's own failure text, as for its other failures.
class DamagedContentError : public FacadeError, public AnsweredFailure {
 public:
  DamagedContentError(const std::string& readerText, std::string formatId, std::string path)
      : FacadeError(readerText),
        AnsweredFailure(500, "The content file of format " + formatId + " (Formats/" +
                                 std::filesystem::path(path).filename().string() +
                                 ") is damaged: it is missing, empty or not readable gzip, so its content cannot be read. The "
                                 "file is kept as it is."),
        formatId_(std::move(formatId)),
        path_(std::move(path)) {}
  const std::string& formatId() const { return formatId_; }
  const std::string& path() const { return path_; }

 private:
  std::string formatId_;
  std::string path_;
};

// A content file that went with its format: a list made from an earlier view of the store meets
// a format deleted since, whose file that deletion removed. Not damage: the asset is no longer
// part of the collection, and is left out of it without a word.
class GoneContentError : public DamagedContentError {
 public:
  using DamagedContentError::DamagedContentError;
};

}  // namespace kalvex::storage
