// The schema operations of the upgrade, on the current table declarations. Table and column
// names come from those declarations (or fixed names of retired tables), never from stored data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "database/connection.h"
#include "database/row.h"
#include "database/transaction.h"

namespace kalvex::database {

class SchemaOps {
 public:
  explicit SchemaOps(Connection& c) : c_(c) {}

  template <RowType R>
  void createTable() {
    c_.execute(createTableSql<R>());
  }

  void dropTable(std::string_view name) { c_.execute("DROP TABLE IF EXISTS " + std::string(name) + ";"); }

  bool columnExists(std::string_view table, std::string_view column);

  // Adds a column from its current definition. A column that is already there is left alone
  // (an interrupted earlier upgrade may have added it): false then.
  template <RowType R>
  bool addColumn(std::string_view column) {
    if (columnExists(R::kTableName, column)) return false;
    c_.execute("ALTER TABLE " + std::string(R::kTableName) + " ADD COLUMN " + columnDefinition<R>(column) + ";");
    return true;
  }

  // An add-column whose failure, of any kind, does not stop the upgrade.
  template <RowType R>
  void addColumnQuietly(std::string_view column) {
    try {
      addColumn<R>(column);
    } catch (const std::exception&) {
    }
  }

  // Rebuilds the table to its current definition in one transaction level: a copy with the
  // current columns, every current column the old table has copied by name, the old table
  // dropped, the copy renamed. Columns the current definition lacks are dropped.
  template <RowType R>
  void rebuild() {
    const std::string table(R::kTableName);
    const std::string temp = "tmp_for_copy_" + table;
    std::string copied;
    for (auto name : columnNames<R>()) {
      if (columnExists(table, name)) copied += (copied.empty() ? "" : ", ") + std::string(name);
    }
    Transaction t(c_);
    c_.execute("DROP TABLE IF EXISTS " + temp + ";");
    c_.execute(createTableSql<R>(temp));
    c_.execute("INSERT INTO " + temp + " (" + copied + ") SELECT " + copied + " FROM " + table + ";");
    c_.execute("DROP TABLE " + table + ";");
    c_.execute("ALTER TABLE " + temp + " RENAME TO " + table + ";");
    t.commit();
  }

 private:
  Connection& c_;
};

}  // namespace kalvex::database
