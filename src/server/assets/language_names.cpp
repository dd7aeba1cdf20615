/*
 * Maps language display names to extensions and specific classifications through one fixed table,
 * and extensions back to display names. Lookups that find no row fall back to js, and
 * distributionText writes a classifier distribution as label: number pairs inside braces, with
 * numberText formatting each value.
 */
#include "server/assets/language_names.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "common/record/record.h"

namespace kalvex::server {

namespace {

using core::Ext;
using Specific = core::ClassificationSpecificEnum;

struct LanguageRow {
  std::string_view name;
  Ext ext;
  Specific specific;
};

// The C# row pairs Ext::cc with Specific::cs, so a name lookup for "C#" gives cc, while
// convertExtToString reaches "C#" only through its own Ext::cs check.
constexpr std::array<LanguageRow, 30> kLanguages{{
    {"BatchFile", Ext::bat, Specific::bat},        {"C", Ext::c, Specific::c},
    {"C#", Ext::cc, Specific::cs},                 {"C++", Ext::cpp, Specific::cpp},
    {"CSS", Ext::css, Specific::css},              {"CoffeeScript", Ext::coffee, Specific::coffee},
    {"Dart", Ext::dart, Specific::dart},           {"Erlang", Ext::erl, Specific::erl},
    {"Go", Ext::go, Specific::go},                 {"Haskell", Ext::hs, Specific::hs},
    {"HTML", Ext::html, Specific::html},           {"Java", Ext::java, Specific::java},
    {"JavaScript", Ext::js, Specific::js},         {"Lua", Ext::lua, Specific::lua},
    {"Markdown", Ext::md, Specific::md},           {"Matlab", Ext::matlab, Specific::matlab},
    {"ObjectiveC", Ext::m, Specific::m},           {"Perl", Ext::pl, Specific::pl},
    {"PHP", Ext::php, Specific::php},              {"PowerShell", Ext::ps1, Specific::ps1},
    {"Python", Ext::py, Specific::py},             {"R", Ext::r, Specific::r},
    {"Ruby", Ext::rb, Specific::rb},               {"Rust", Ext::rs, Specific::rs},
    {"Scala", Ext::scala, Specific::scala},        {"Shell", Ext::sh, Specific::sh},
    {"SQL", Ext::sql, Specific::sql},              {"Swift", Ext::swift, Specific::swift},
    {"TEX", Ext::tex, Specific::tex},              {"TypeScript", Ext::ts, Specific::ts},
}};

// A linear scan that returns the first exact, case-sensitive match; nullptr makes the callers use
// their fallback.
const LanguageRow* rowOf(std::string_view name) {
  for (const auto& row : kLanguages) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// Shortest text that reads back to the same value; whole numbers keep ".0", tiny ones use an
// exponent.
std::string numberText(double value) {
  char buf[64];
  // Zero is not tiny, so it prints in fixed form: 0 gives "0", then "0.0".
  const bool tiny = value != 0 && std::fabs(value) < 1e-6;
  // to_chars without a precision writes the shortest form that reads back exactly in the chosen
  // notation, e.g. 0.8 gives "0.8" and 2.0 gives "2".
  auto res = std::to_chars(buf, buf + sizeof buf, value, tiny ? std::chars_format::scientific : std::chars_format::fixed);
  std::string out(buf, res.ptr);
  // Only fixed output gets ".0"; scientific output stays as to_chars wrote it.
  if (!tiny && out.find('.') == std::string::npos) out += ".0";
  return out;
}

}  // namespace

core::Ext convertStringToExt(std::string_view languageName) {
  const auto* row = rowOf(languageName);
  return row ? row->ext : Ext::js;
}

core::ClassificationSpecificEnum convertStringToSpecificClassification(std::string_view languageName) {
  const auto* row = rowOf(languageName);
  return row ? row->specific : Specific::js;
}

std::string convertExtToString(core::Ext ext) {
  if (ext == Ext::text) return "Text";
  if (ext == Ext::cs) return "C#";
  for (const auto& row : kLanguages) {
    if (row.ext == ext && row.ext != Ext::cc) return std::string(row.name);
  }
  return "JavaScript";
}

std::string distributionText(const core::LanguageClassifierDistribution& distribution) {
  const Json map = record::toJson(distribution);
  std::string out = "{";
  bool first = true;
  for (auto it = map.begin(); it != map.end(); ++it) {
    // Labels whose value is not a number are left out, and the separator goes only before pairs
    // after the first one kept.
    if (!it->is_number()) continue;
    out += (first ? "" : ", ") + it.key() + ": " + numberText(it->get<double>());
    first = false;
  }
  return out + "}";
}

}  // namespace kalvex::server
