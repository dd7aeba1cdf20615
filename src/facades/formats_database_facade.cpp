/*
 * Creates and deletes format rows in the local store, together with everything that hangs on them.
 * Creation checks that the format carries exactly one of a file or a fragment. It then writes the
 * format row and its content row, reads the row back, and creates the metric entry, analysis,
 * websites and tags. Deletion reads the row first and treats an unreadable one as already gone
 * unless rethrowIfAnswered says otherwise. It then removes the content row, deletes the content
 * file once the transaction commits, and deletes the same dependents. The content budget is a
 * function-local static, shared by the process's one cache.
 */
#include "facades/formats_database_facade.h"

#include <spdlog/spdlog.h>

#include "common/console_line.h"
#include "facades/analysis_facades.h"
#include "facades/content/content_file.h"
#include "facades/facade_error.h"
#include "facades/format_metrics_database_facade.h"
#include "facades/label_facades.h"
#include "facades/package/package.h"

namespace kalvex::storage {

using database::MoorFile;
using database::MoorFormat;
using database::MoorFragment;

// Kept in a function-local static so it is initialised on first use; setContentCacheBudget writes
// through the returned reference.
size_t& FormatsCache::budgetBytes() {
  static size_t budget = kDefaultBudgetBytes;
  return budget;
}

// Built on the first call and shared by every facade and caller in the process.
FormatsCache& FormatsDatabaseFacade::cache() {
  static FormatsCache instance;
  return instance;
}

// Each of the two caches gets the whole figure, not half of it, so fragments and files are each
// bounded by it.
void FormatsDatabaseFacade::setContentCacheBudget(size_t bytes) {
  FormatsCache::budgetBytes() = bytes;
  cache().fragments.setBudget(bytes);
  cache().files.setBudget(bytes);
}

core::Format FormatsDatabaseFacade::staticCreate(database::Database& db, const core::Format& format,
                                                 std::string_view mode) {
  // The new format is packaged from the row as the store returned it, not from the input.
  const MoorFormat stored = storeNew(db, format, mode);
  return Package::format(db, stored, mode);
}

MoorFormat FormatsDatabaseFacade::storeNew(database::Database& db, const core::Format& format, std::string_view mode) {
  requireLocal(mode, "Cloud not implemented yet for FormatsDatabaseFacade(create)");
  // Exactly one kind of content, checked before any write: a format with neither would be a
  // row without content, one with both a row whose fragment column names no fragment row.
  if (!format.file && !format.fragment) {
    throw FacadeError("Failed to Create a Fragment || a File because they were both null. (AssetsFacade).");
  }
  if (format.file && format.fragment) {
    throw FacadeError("Failed to Create a Format because it carries both a Fragment and a File. (AssetsFacade).");
  }
  // Taken once, so every missing timestamp of this format gets the same local time.
  const DateTime now = DateTime::now().toLocal();
  // For synced and deleted, either the group or its value may be absent; both cases give now.
  auto valueOr = [&](const std::optional<core::GroupedTimestamp>& t) {
    return t && t->value ? *t->value : now;
  };
  // id, creator, classification, role, ext, application, asset, bytes, created and updated are
  // dereferenced, so their groups must be present even where a value may be missing.
  MoorFormat row{.id = *format.id,
                 .creator = *format.creator,
                 .classification = *format.classification,
                 .icon = format.icon,
                 .role = std::string(record::wireOf(*format.role)),
                 .ext = std::string(record::wireOf(*format.ext)),
                 .application = *format.application->id,
                 .asset = *format.asset->id,
                 .bytes = *format.bytes->value,
                 .created = format.created->value.value_or(now),
                 .updated = format.updated->value.value_or(now),
                 .synced = valueOr(format.synced),
                 .deleted = valueOr(format.deleted),
                 .cloud = format.cloud};
  // The content column holds the format's own id, and the file or fragment row below is created
  // under that same id.
  if (format.file) row.file = *format.id;
  if (format.fragment) row.fragment = *format.id;
  if (format.analysis) row.analysis = *format.analysis->id;
  db.createFormat(row);
  if (format.file) {
    db.createFile(MoorFile{.id = *format.id});
  } else {
    db.createFragment(MoorFragment{.id = *format.id});
  }
  // Read back before the dependents are created, so the returned row is the format's first stored
  // state.
  const MoorFormat stored = db.getFormat(*format.id);
  // Keyed by classification and id; deletion builds the same key, so the two must keep matching.
  FormatMetricsDatabaseFacade::add(metricEntry(*format.classification, *format.id), mode, db);
  if (format.analysis) AnalysesDatabaseFacade::storeNew(*format.analysis, db, mode);
  if (format.websites) {
    // Each website and tag is created through its own facade with this call's mode.
    for (const auto& w : *format.websites->iterable) WebsitesDatabaseFacade::staticCreate(db, mode, w);
  }
  if (format.tags) {
    for (const auto& t : *format.tags->iterable) TagsDatabaseFacade::staticCreate(db, t, mode);
  }
  return stored;
}

bool FormatsDatabaseFacade::staticDelete(database::Database& db, const std::string& id, std::string_view mode) {
  requireLocal(mode, "Cloud not implemented yet. FormatsDatabaseFacade(delete)");
  MoorFormat row;
  try {
    row = db.getFormat(id);
  } catch (const std::exception& e) {
    // When it does not rethrow, the failure is logged and the deletion of an unknown id counts as
    // done.
    rethrowIfAnswered();  // a row that cannot be read is not a row already deleted
    printLine("attempted to get a format but it no longer exists. error: " + textForm(e));
    return true;
  }
  return wrapFailure("Format Deletion failed. Error: ", [&] {
    // No format row removed means nothing else is touched, and the call still reports true.
    if (db.deleteFormat(row) == 0) return true;
    // The file is checked first; a row with neither content column set throws.
    if (row.file) {
      MoorFile file;
      try {
        file = db.getFile(*row.file);
      } catch (const std::exception&) {
        rethrowIfAnswered();
        throw FacadeError(
            "Attempting to retrieve A file but failed.\n                      Occurred during deletion of a format.");
      }
      db.deleteFile(file);
      Package::forgetFile(row.id);
    } else if (row.fragment) {
      MoorFragment fragment;
      try {
        fragment = db.getFragment(*row.fragment);
      } catch (const std::exception&) {
        rethrowIfAnswered();
        throw FacadeError(
            "Attempting to retrieve A fragment but failed.\n                      Occurred during deletion of a "
            "format.");
      }
      db.deleteFragment(fragment);
      Package::forgetFragment(row.id);
    } else {
      throw FacadeError(
          "Attempting to Delete a Format(FormatsFacade), but failed because\n"
          "              a format we are attempting to delete doesn't have a fragment or\n"
          "              file to delete. Format:" +
          row.id);
    }
    // The content file goes once the deletion is committed: a deletion the store refuses (a full
    // disk) keeps the format, and with it its content. A content file that cannot be deleted
    // stays behind (and is logged), but the format's metric entry, analysis, websites and tags
    // still go: they would point at a gone format.
    db.whenTransactionEnds([data = db.dataDirectory().string(), id = row.id](bool committed) {
      if (!committed) return;
      try {
        deleteContentFile(contentFilePath(data, id));
      } catch (const std::exception& e) {
        spdlog::error("The content file of format {} could not be deleted: {}", id, e.what());
      }
    });
    // Websites and tags are found by the format's id in the store, not from the deleted row.
    FormatMetricsDatabaseFacade::staticDelete(metricEntry(row.classification, row.id), mode, db);
    if (row.analysis) AnalysesDatabaseFacade::staticDelete(*row.analysis, db, mode);
    for (const auto& w : db.getFormatWebsites(row.id)) WebsitesDatabaseFacade::staticDelete(db, mode, w.id);
    for (const auto& t : db.getFormatTags(row.id)) TagsDatabaseFacade::staticDelete(db, t.id, mode);
    return true;
  });
}

}  // namespace kalvex::storage
