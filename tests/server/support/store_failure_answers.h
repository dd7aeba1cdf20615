// What the tests of the store's own failures compare: the answers the store gives (another
// program's lock, a full disk) and the rows it holds, read by a connection of its own; and what
// another program does to the store.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace kalvex::server::testing {

inline constexpr const char* kDiskFullAnswer =
    R"({"error":"The disk is full: nothing was stored. Free some space, then try again."})";

// The busy store's answer without the time it waited, which differs from one write to the next.
inline std::string withoutWait(const std::string& text) { return text.substr(0, text.find("(waited")); }

inline constexpr const char* kBusyAnswerStart =
    R"({"error":"The store is locked by another program; nothing was written )";

// One request of a table of routes, named in the failures it meets.
struct RouteCall {
  const char* name;
  std::string method;
  std::string target;
  std::string body;
};

inline std::string asGiven(const std::string& text) { return text; }

// Calls every route of the table (`call` makes the request) and expects each to answer `status`
// with `expected`, its body as `shown` leaves it (the busy answer without its wait).
template <typename Call, typename Shown = std::string (*)(const std::string&)>
void expectEveryRouteAnswers(const std::vector<RouteCall>& routes, Call call, int status, const std::string& expected,
                             Shown shown = asGiven) {
  for (const RouteCall& route : routes) {
    const auto answer = call(route);
    EXPECT_EQ(answer.status, status) << route.name << ": " << answer.body;
    EXPECT_EQ(shown(answer.body), expected) << route.name;
  }
}

// Every row of `tables`, as text, read by a connection of its own.
inline std::string storedRows(const std::filesystem::path& store, std::initializer_list<const char*> tables) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::string out;
  for (const char* table : tables) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, ("SELECT * FROM " + std::string(table) + " ORDER BY id;").c_str(), -1, &s, nullptr) !=
        SQLITE_OK) {
      ADD_FAILURE() << table << ": " << sqlite3_errmsg(db);
      continue;
    }
    out += std::string(table) + "\n";
    while (sqlite3_step(s) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        const auto* text = sqlite3_column_text(s, i);
        out += (text ? reinterpret_cast<const char*>(text) : "NULL") + std::string("|");
      }
      out += "\n";
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

// Runs `sql` on a connection of its own, as another program would.
inline void outside(const std::filesystem::path& store, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_busy_timeout(db, 5000);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
  sqlite3_close(db);
}

}  // namespace kalvex::server::testing
