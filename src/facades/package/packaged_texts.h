// Every row of one table packaged off the loop, each record as its JSON text: the tables records
// are built from are read side by side on a view of the store taken on the loop, and the records
// packaged from them on a few threads together, so a list that grows with the store holds no
// other request while it is made. The texts are those of the store as it stood when the view was
// taken, whatever commits land meanwhile.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/record/json_text.h"
#include "common/spread_work.h"
#include "common/utf8.h"
#include "database/database.h"
#include "facades/package/package.h"
#include "facades/package/source_rows.h"

namespace kalvex::storage {

struct PackagedTexts {
  std::vector<std::string> texts;  // in the table's order, those left out taken out
  bool ascii = true;               // every text is plain ASCII
};

// On the loop: a view of the store to package from, or nothing inside a transaction or when no
// view can be had (then the loop packages, as for a small store).
std::unique_ptr<database::SideReaders::View> packagingView(database::Database& db);

// Any thread, touching nothing the loop does: the text of `package(row)` for every row of R, in
// the table's order; a row it gives nothing for is left out. A row that fails to package fails
// the whole, as the same list made on the loop does.
template <database::RowType R, class Make>
PackagedTexts packageTexts(database::Database& db, std::unique_ptr<database::SideReaders::View> view,
                           Make package) {
  const std::unique_ptr<database::TableReadCache> tables = SourceRows::readTogether(db, *view);
  view.reset();  // the read transactions end: the rows are all here
  std::vector<R> rows;
  {
    const database::Database::LentReads reads(db, *tables);
    rows = db.template all<R>();
  }
  std::vector<std::optional<std::string>> made(rows.size());
  std::vector<std::exception_ptr> failures(rows.size());
  spreadWork(rows.size(), sideHelpers(), [&](size_t i) {
    try {
      const database::Database::LentReads reads(db, *tables);
      const Package::ContentNotKept notKept;
      if (auto record = package(rows[i])) {
        made[i].emplace();
        record::appendJson(*record, *made[i]);
      }
    } catch (...) {
      failures[i] = std::current_exception();
    }
  });
  for (const auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  PackagedTexts out;
  out.texts.reserve(made.size());
  for (auto& text : made) {
    if (!text) continue;
    out.ascii = out.ascii && isAscii(*text);
    out.texts.push_back(std::move(*text));
  }
  return out;
}

}  // namespace kalvex::storage
