// A nestable transaction guard: the outermost level is a transaction, inner levels are
// savepoints. Committed by commit(); rolled back when left without it (also by an exception).
#pragma once

#include "database/connection.h"

namespace kalvex::database {

class Transaction {
 public:
  explicit Transaction(Connection& connection) : c_(connection) { c_.beginLevel(); }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    if (!done_) c_.rollbackLevel();
  }
  // A failed commit leaves the level open, so the destructor still rolls it back.
  void commit() {
    c_.commitLevel();
    done_ = true;
  }

 private:
  Connection& c_;
  bool done_ = false;
};

}  // namespace kalvex::database
