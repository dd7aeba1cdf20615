// The indexes behind the store's lookups by a column other than a table's id: the formats,
// tags and websites of an asset, the tags and websites of a format, an application by name
// and platform, and the image formats with their image analyses (the images still waiting for
// their text recognition after a start). Without them every such lookup reads its whole table, so packaging all assets
// grows with the square of their number.
//
// They are created on every open, after the tables are created or upgraded, and leave the
// tables' own definitions and the schema version as they are: a store from any version gains
// them when it next opens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "database/connection.h"

namespace kalvex::database {

struct LookupIndex {
  std::string name;
  std::string_view table;
  std::vector<std::string_view> columns;
  // A partial index holds only the rows this condition is true of; a query uses it only when it
  // repeats the condition.
  std::string_view where = {};
};

// The condition of the image formats' partial index.
inline constexpr std::string_view kImageFormats = "json_extract(classification, '$.generic') = 'IMAGE'";

// Each index once, named "<table>_by_<column>[_<column>]" ("..._where_<name>" when partial).
const std::vector<LookupIndex>& lookupIndexes();

// "CREATE INDEX IF NOT EXISTS <name> ON <table> (<columns>) [WHERE <where>];"
std::string createIndexSql(const LookupIndex& index);

// Creates the missing indexes in one transaction, each only where its table exists.
void createLookupIndexes(Connection& connection);

}  // namespace kalvex::database
