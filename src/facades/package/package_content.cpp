// Reading a format's content back from its gzip file, through the process-wide cache.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <type_traits>

#include "core/model/classification_generic_enum.h"
#include "facades/content/content_errors.h"
#include "facades/facade_error.h"
#include "facades/formats_database_facade.h"
#include "common/record/json_text.h"
#include "common/utf8.h"
#include "facades/package/deferred_contents.h"
#include "facades/package/lent_fragments.h"
#include "facades/package/package.h"

namespace kalvex::storage {
namespace {

bool isValidUtf8(std::span<const uint8_t> b) {
  size_t i = 0;
  while (i < b.size()) {
    const uint8_t c = b[i];
    size_t extra;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= b.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

core::TransferableBytes transferable(std::span<const uint8_t> bytes) {
  core::TransferableBytes out;
  out.raw.assign(bytes.begin(), bytes.end());
  return out;
}

// What an entry costs beyond its content: the record, the key and the cache's bookkeeping.
constexpr size_t kEntryOverhead = 256;

Bytes readContent(const std::string& path) { return DecompressFile::decompressFile(readWholeFile(path)); }

// Whether the format is stored as the store stands now; a store that cannot say counts as holding it.
bool formatStoredNow(Database& db, const std::string& formatId) {
  try {
    return db.storedNow(database::MoorFormat::kTableName, formatId);
  } catch (const std::exception&) {
    return true;
  }
}

// A reader's failure under its own text: a content file that cannot be read or decoded is damaged
// (DamagedContentError); anything else (a classification no content form serves) is not.
// A missing file whose format is no longer stored (with `db`, whose reads may be of an earlier
// state than the store's) went with that format's deletion (GoneContentError).
[[noreturn]] void raiseReadFailure(const std::exception& e, const std::string& formatId, const std::string& path,
                                   const std::string& readerText, Database* db = nullptr) {
  if (dynamic_cast<const ContentFileError*>(&e) || dynamic_cast<const ContentDecodeError*>(&e)) {
    std::error_code missing;
    if (db && !std::filesystem::exists(path, missing) && !missing && !formatStoredNow(*db, formatId)) {
      throw GoneContentError(readerText, formatId, path);
    }
    throw DamagedContentError(readerText, formatId, path);
  }
  throw FacadeError(readerText);
}

// Assets may be packaged on several threads at once (while the loop waits for them): the cache's
// finds and puts take turns; reading and unpacking a file does not hold it.
std::mutex& contentCacheLock() {
  static std::mutex lock;
  return lock;
}

thread_local bool keepsContent = true;

template <class V>
std::optional<V> cachedContent(BoundedCache<V>& cache, const std::string& formatId) {
  std::lock_guard hold(contentCacheLock());
  if (const V* hit = cache.find(formatId)) return *hit;
  return std::nullopt;
}

template <class V>
void keepContent(BoundedCache<V>& cache, const std::string& formatId, std::type_identity_t<V> value, size_t weight) {
  std::lock_guard hold(contentCacheLock());
  cache.put(formatId, std::move(value), weight);
}

// Content too large for the cache is not copied only to be refused.
template <class V>
bool fitsContent(BoundedCache<V>& cache, size_t weight) {
  std::lock_guard hold(contentCacheLock());
  return cache.fits(weight);
}

// A fragment's record as its content gives it, and what keeping it costs.
std::pair<std::shared_ptr<const core::FragmentFormat>, size_t> fragmentRecord(const core::Classification& classification,
                                                                              std::span<const uint8_t> content) {
  auto record = std::make_shared<core::FragmentFormat>();
  switch (*classification.generic) {
    case core::ClassificationGenericEnum::CODE:
    case core::ClassificationGenericEnum::TEXT:
      if (!isValidUtf8(content)) throw ContentDecodeError("The fragment's content is not valid UTF-8.");
      record->string = core::TransferableString{.raw = std::string(content.begin(), content.end())};
      break;
    case core::ClassificationGenericEnum::IMAGE:
      record->bytes = transferable(content);
      break;
    default:
      throw FacadeError("Error in PackageFragment unsupported fragment package type.");
  }
  // Images are held as one integer per byte.
  const size_t weight = record->bytes ? content.size() * sizeof(int64_t) : content.size();
  return {std::move(record), weight + kEntryOverhead};
}

}  // namespace

void Package::keepFragment(const core::Classification& classification, const std::string& formatId,
                           std::span<const uint8_t> content) {
  // The largest weight a record of this content can have (images are held as integers).
  if (!fitsContent(FormatsDatabaseFacade::cache().fragments, content.size() + kEntryOverhead)) return;
  try {
    auto [record, weight] = fragmentRecord(classification, content);
    keepContent(FormatsDatabaseFacade::cache().fragments, formatId, std::move(record), weight);
  } catch (const Exception&) {
    // Content its read would refuse is not kept: the read fails as it would have.
  }
}

void Package::keepFile(const std::string& formatId, std::span<const uint8_t> content) {
  if (!fitsContent(FormatsDatabaseFacade::cache().files, content.size() + kEntryOverhead)) return;
  keepContent(FormatsDatabaseFacade::cache().files, formatId, std::make_shared<const Bytes>(content.begin(), content.end()),
              content.size() + kEntryOverhead);
}

std::shared_ptr<const core::FragmentFormat> Package::keepTextFragment(const std::string& formatId, std::string text) {
  const size_t weight = text.size() + kEntryOverhead;
  auto record = std::make_shared<const core::FragmentFormat>(core::FragmentFormat{
      .string = core::TransferableString{.raw = std::move(text)}, .bytes = std::nullopt, .metadata = std::nullopt});
  keepContent(FormatsDatabaseFacade::cache().fragments, formatId, record, weight);
  return record;
}

Package::ContentNotKept::ContentNotKept() : outer_(keepsContent) { keepsContent = false; }

Package::ContentNotKept::~ContentNotKept() { keepsContent = outer_; }

void Package::forgetContent(const std::string& formatId) {
  forgetFile(formatId);
  forgetFragment(formatId);
}

void Package::forgetFile(const std::string& formatId) {
  std::lock_guard hold(contentCacheLock());
  FormatsDatabaseFacade::cache().files.erase(formatId);
}

void Package::forgetFragment(const std::string& formatId) {
  std::lock_guard hold(contentCacheLock());
  FormatsDatabaseFacade::cache().fragments.erase(formatId);
}

std::shared_ptr<const core::FragmentFormat> Package::fragment(const core::Classification& classification, Database& db,
                                                              const std::string& formatId,
                                                              const std::optional<std::string>& fragmentId,
                                                              const std::string& contentPath, std::string_view mode,
                                                              int64_t bytes) {
  if (!fragmentId) return nullptr;
  requireLocal(mode, "Cloud not implemented yet. FormatFacade(_packageFragment)");
  // The row read proves the row exists, also when the content is cached.
  try {
    db.getFragment(*fragmentId);
  } catch (const std::exception& e) {
    rethrowIfAnswered();
    throw FacadeError("(FormatFacade)Attempting to Package a Fragment, but was unable to find it in the DB. Error: " +
                      textForm(e));
  }
  if (auto lent = LentFragments::find(formatId)) return lent;
  if (auto deferred = DeferredContents::standIn(classification, formatId, contentPath, bytes)) return deferred;
  auto& fragments = FormatsDatabaseFacade::cache().fragments;
  try {
    if (auto hit = cachedContent(fragments, formatId)) return *hit;
    auto [record, weight] = fragmentRecord(classification, readContent(contentPath));
    if (keepsContent) keepContent(fragments, formatId, record, weight);
    return record;
  } catch (const std::exception& e) {
    raiseReadFailure(e, formatId, contentPath,
                     "Attempting to Package a Fragment, but something went wrong retrieving the fragment's file. "
                     "Please ensure that file is truly is present.(FormatFacade)",
                     &db);
  }
}

namespace {

// Hands a text fragment's content to `use`: from the cache or its file, not kept, raising
// FacadeError as Package::fragment does.
template <class F>
void withText(const std::string& formatId, const std::string& contentPath, F&& use) {
  try {
    if (auto hit = cachedContent(FormatsDatabaseFacade::cache().fragments, formatId); hit && (*hit)->string) {
      use(std::string_view(*(*hit)->string->raw));
      return;
    }
    const Bytes content = readContent(contentPath);
    if (!isValidUtf8(content)) throw FacadeError("The fragment's content is not valid UTF-8.");
    use(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
  } catch (const std::exception&) {
    throw FacadeError(
        "Attempting to Package a Fragment, but something went wrong retrieving the fragment's file. Please ensure that "
        "file is truly is present.(FormatFacade)");
  }
}

}  // namespace

void Package::appendTextJson(const std::string& formatId, const std::string& contentPath, std::string& out,
                             bool& ascii) {
  withText(formatId, contentPath, [&](std::string_view text) {
    ascii = isAscii(text);
    out.reserve(out.size() + record::jsonStringLength(text));
    record::appendJsonString(text, out);
  });
}

std::string Package::text(const std::string& formatId, const std::string& contentPath) {
  std::string out;
  withText(formatId, contentPath, [&](std::string_view text) { out.assign(text); });
  return out;
}

Bytes Package::content(const std::string& formatId, const std::string& contentPath) {
  try {
    return readContent(contentPath);
  } catch (const std::exception& e) {
    raiseReadFailure(e, formatId, contentPath, "Reading the content file of format " + formatId + " failed.");
  }
}

std::optional<core::FileFormat> Package::file(Database& db, const std::optional<std::string>& fileId,
                                              const std::string& formatId, const std::string& contentPath,
                                              std::string_view mode) {
  if (!fileId) return std::nullopt;
  requireLocal(mode, "Cloud not implemented yet. FormatFacade(_packageFile)");
  try {
    db.getFile(*fileId);
  } catch (const std::exception& e) {
    rethrowIfAnswered();
    throw FacadeError("(FormatFacade) Attempting to Package a File, but was unable to find it in the DB. Error: " +
                      textForm(e));
  }
  auto& files = FormatsDatabaseFacade::cache().files;
  try {
    std::shared_ptr<const Bytes> bytes;
    if (auto hit = cachedContent(files, formatId)) {
      bytes = std::move(*hit);
    } else {
      bytes = std::make_shared<const Bytes>(readContent(contentPath));
      if (keepsContent) keepContent(files, formatId, bytes, bytes->size() + kEntryOverhead);
    }
    return core::FileFormat{.bytes = transferable(*bytes)};
  } catch (const std::exception& e) {
    raiseReadFailure(e, formatId, contentPath,
                     "Attempting to Package a File, but something went wrong retrieving the file's file. Please "
                     "ensure that file is truly is present.(FormatFacade)",
                     &db);
  }
}

}  // namespace kalvex::storage
