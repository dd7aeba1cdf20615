/*
 * Brings a stored schema up to date. run maps the stored version to an entry step and runs every
 * number from there through kLastStep inside one whole-upgrade transaction. It then writes the new
 * user version, commits, and only after that deletes the files the steps queued in the context's
 * deleteAfterCommit. runStep sends each number either to SchemaOps operations or to a numbered
 * migration class. Any exception thrown by a step is rethrown as MigrationError carrying the
 * stored version and that step.
 */
#include "database/migrations/upgrade.h"

#include <filesystem>
#include <system_error>

#include <spdlog/spdlog.h>

#include "common/console_line.h"
#include "database/database.h"
#include "database/migrations/inline_steps.h"
#include "database/migrations/migration_13.h"
#include "database/migrations/migration_15.h"
#include "database/migrations/migration_17.h"
#include "database/migrations/migration_18.h"
#include "database/migrations/migration_19.h"
#include "database/migrations/migration_20.h"
#include "database/migrations/migration_21.h"
#include "database/migrations/migration_24.h"
#include "database/migrations/migration_25.h"
#include "database/migrations/migration_27.h"
#include "database/migrations/migration_29.h"
#include "database/migrations/migration_30.h"

namespace kalvex::database {

namespace {

// The highest step number. entryStep accepts stored versions up to it, and run loops through it,
// so a step added to runStep above this number never runs.
constexpr int kLastStep = 30;

// Runs one step of the chain; returns false for the numbers that are no step (1, 2, 8, 12).
bool runStep(MigrationContext& m, int step) {
  // Table creation, column additions and rebuilds all go through the context's schema operations.
  SchemaOps& s = m.schema;
  // run ignores the result. Numbers without a case return false, so a loop such as 7 to 30 passes
  // 8 and 12 without doing anything.
  switch (step) {
    case 3:
      s.createTable<MoorPKCECode>();
      s.createTable<MoorPKCEChallenge>();
      s.createTable<MoorOAuthToken>();
      s.createTable<MoorPKCETokenizer>();
      return true;
    case 4:
      s.createTable<MoorUser>();
      s.createTable<MoorCurrentUser>();
      return true;
    case 5:
      moveContentIntoFiles(m);
      return true;
    case 6:
      s.createTable<MoorJetbrainsMeta>();
      return true;
    case 7:
      fillFormatMetrics(m);
      return true;
    case 9:
      s.addColumn<MoorApplication>("onboarded");
      return true;
    case 10:
      rekeyPredictions(m);
      return true;
    case 11:
      reclassifyCode(m);
      return true;
    case 13:
      Migration13(m).run();
      return true;
    case 14:
      // dropTable uses IF EXISTS, so a store that never had the retired table passes this step.
      s.dropTable("moor_u_e_metas");
      s.createTable<MoorDidozErudeMetadata>();
      return true;
    case 15:
      Migration15(m).run();
      return true;
    case 16:
      // Steps 16 and 26 both rebuild to the current MoorFormat definition, so a store entering
      // before 16 has the table rebuilt twice to the same shape.
      s.rebuild<MoorFormat>();
      return true;
    case 17:
      // These tables are dropped before Migration17 runs, and any that are absent are skipped by
      // IF EXISTS.
      for (auto retired : {"moor_application_usage_interaction_engagements", "moor_application_usage_keyboard_engagements",
                           "moor_asset_usages", "moor_format_usages", "moor_mixpanel_events"}) {
        s.dropTable(retired);
      }
      Migration17(m).run();
      return true;
    case 18:
      Migration18(m).run();
      return true;
    case 19:
      Migration19(m).run();
      return true;
    case 20:
      Migration20(m).run();
      return true;
    case 21:
      Migration21(m).run();
      return true;
    case 22:
      // Any failure here is swallowed and the chain goes on to step 23.
      s.addColumnQuietly<MoorUser>("aesthetics");
      return true;
    case 23:
      s.createTable<MoorShare>();
      s.addColumnQuietly<MoorAsset>("share");
      return true;
    case 24:
      Migration24(m).run();
      return true;
    case 25:
      Migration25(m).run();
      return true;
    case 26:
      s.rebuild<MoorFormat>();
      return true;
    case 27:
      Migration27(m).run();
      return true;
    case 28:
      s.createTable<MoorImageAnalysis>();
      s.createTable<MoorOcrAnalysis>();
      // Only the column addition ignores failures; a failing createTable above still fails the
      // step.
      s.addColumnQuietly<MoorAnalysis>("image");
      return true;
    case 29:
      Migration29(m).run();
      return true;
    case 30:
      Migration30(m).run();
      return true;
    default:
      return false;
  }
}

}  // namespace

// Worked examples: 1 or 2 gives 3, 8 gives 7 and 12 gives 11, because 1, 2, 8 and 12 have no step
// of their own.
int Upgrade::entryStep(int from) {
  if (from == 1 || from == 2) return 3;
  if (from == 8) return 7;
  if (from == 12) return 11;
  // A stored version from 3 to 30 re-runs its own step. For example, 20 runs steps 20 through 30,
  // and 30 runs step 30 again.
  if (from >= 3 && from <= kLastStep) return from;
  // Zero, negative numbers and anything above kLastStep run no step, but run still writes `to` and
  // commits.
  return 0;
}

void Upgrade::run(int from, int to) {
  printLine("migration from:" + std::to_string(from) + " to: " + std::to_string(to));
  // Checked before the context and transaction exist, so a newer store is refused with nothing
  // changed.
  if (to < from) throw NewerStoreError(from, to);
  int first = entryStep(from);
  if (from == 1 || from == 2) printLine("flowing in to our second migration:)");

  MigrationContext m(db_);
  Transaction whole(m.sql());
  if (first > 0) {
    for (int step = first; step <= kLastStep; ++step) {
      try {
        // Steps run strictly in ascending order, one after another, all on the same context and
        // transaction.
        runStep(m, step);
      } catch (const std::exception& e) {
        // The step number and e.what() become the error's step and reason. Wrapping loses the
        // original exception type.
        throw MigrationError(from, step, e.what());
      }
    }
  }
  // The version is written inside the same transaction just before commit, so it is stored
  // together with the schema changes.
  m.sql().setUserVersion(to);
  whole.commit();
  printLine("done with our migration.");
  // The old names of moved files go only once the upgrade that moved them is stored.
  for (const auto& path : m.deleteAfterCommit) {
    // The error_code overload of remove does not throw. A file that cannot be deleted is only
    // logged, because the upgrade is already committed.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (ec) spdlog::warn("Could not delete {} after the upgrade: {}", path.string(), ec.message());
  }
}

}  // namespace kalvex::database
