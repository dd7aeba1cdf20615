// The upgrade of an older store to the current schema version: one fixed chain of steps, from
// the step the stored version enters at to the last. The whole chain runs in one transaction
// with the new version written last, so a failed upgrade leaves the store at its old version,
// untouched, and fails the open with the step and the reason.
#pragma once

#include <stdexcept>
#include <string>

namespace kalvex::database {

class Database;

class MigrationError : public std::runtime_error {
 public:
  MigrationError(int from, int step, const std::string& reason)
      : std::runtime_error("Upgrading the database from version " + std::to_string(from) + " failed at step " +
                           std::to_string(step) + ": " + reason),
        step_(step),
        reason_(reason) {}
  int step() const { return step_; }
  const std::string& reason() const { return reason_; }

 private:
  int step_;
  std::string reason_;
};

// A store of a later schema version than this program's: nothing is changed.
class NewerStoreError : public std::runtime_error {
 public:
  NewerStoreError(int stored, int known)
      : std::runtime_error(
            "Your going backwards in db versions. This is not supported yet. Contact support for further instructions."),
        stored_(stored),
        known_(known) {}
  int stored() const { return stored_; }
  int known() const { return known_; }

 private:
  int stored_;
  int known_;
};

class Upgrade {
 public:
  explicit Upgrade(Database& db) : db_(db) {}
  void run(int from, int to);

  // The first step of the chain for a stored version (0 when none runs).
  static int entryStep(int from);

 private:
  Database& db_;
};

}  // namespace kalvex::database
