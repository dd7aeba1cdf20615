// Every row of one table packaged off the loop, each record as its JSON text: the tables records
// are built from are read side by side on a view of the store taken on the loop, and the records
// packaged from them on a few threads together, so a list that grows with the store holds no
// other request while it is made. The texts are those of the store as it stood when the view was
// taken, whatever commits land meanwhile.
#pragma once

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

// Past this many rows to package, a list is packaged on a few threads together, from each table
// read once, off the loop; fewer are packaged on the loop sooner than every table is read.
inline constexpr size_t kPackagedTogetherFrom = 33;

// On the loop: a view of the store to package `rows` rows from, on `readers` connections (by
// default one for each thread that packages), or nothing for fewer than kPackagedTogetherFrom,
// inside a transaction or when no view can be had (then the loop packages).
std::unique_ptr<database::SideReaders::View> packagingView(database::Database& db, int64_t rows,
                                                           size_t readers = sideHelpers() + 1);
// The same on `readers` connections, whatever the rows.
std::unique_ptr<database::SideReaders::View> listingView(database::Database& db, size_t readers);

// Any thread, touching nothing the loop does: `make(row)` for every row that `readRows()` gives,
// packaged on a few threads from the tables read together on `view`, in the rows' order. A row
// that fails to package fails the whole, as the same list made on the loop does.
template <class Row, class ReadRows, class Make>
auto packageRows(database::Database& db, std::unique_ptr<database::SideReaders::View> view, ReadRows readRows,
                 Make make) {
  const std::unique_ptr<database::TableReadCache> tables = SourceRows::readTogether(db, *view);
  view.reset();  // the read transactions end: the rows are all here
  std::vector<Row> rows;
  {
    const database::Database::LentReads reads(db, *tables);
    rows = readRows();
  }
  std::vector<decltype(make(rows.front()))> made(rows.size());
  spreadWorkOrThrow(rows.size(), sideHelpers(), [&](size_t i) {
    const database::Database::LentReads reads(db, *tables);
    const Package::ContentNotKept notKept;
    made[i] = make(rows[i]);
  });
  return made;
}

// The text of `package(row)` for every row of R, in the table's order; a row it gives nothing
// for is left out.
template <database::RowType R, class Make>
PackagedTexts packageTexts(database::Database& db, std::unique_ptr<database::SideReaders::View> view,
                           Make package) {
  std::vector<std::optional<std::string>> made = packageRows<R>(
      db, std::move(view), [&] { return db.template all<R>(); },
      [&](const R& row) -> std::optional<std::string> {
        auto record = package(row);
        if (!record) return std::nullopt;
        std::string text;
        record::appendJson(*record, text);
        return text;
      });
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
