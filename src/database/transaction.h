// A nestable transaction guard: the outermost level is a transaction, inner levels are
// savepoints. Committed by commit(); rolled back when left without it (also by an exception).
#pragma once

#include "database/connection.h"

namespace kalvex::database {

class Transaction {
 public:
  explicit Transaction(Connection& connection) : c_(connection) {
    c_.beginLevel();
    level_ = c_.depth();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    // A level that a failed commit already closed (with everything above it) is not ours to end.
    if (!done_ && c_.depth() == level_) c_.rollbackLevel();
  }
  // A failed commit of the outermost level rolls the whole transaction back; a failed nested
  // commit leaves its level open, so the destructor rolls it back.
  void commit() {
    c_.commitLevel();
    done_ = true;
  }

 private:
  Connection& c_;
  int level_ = 0;
  bool done_ = false;
};

}  // namespace kalvex::database
