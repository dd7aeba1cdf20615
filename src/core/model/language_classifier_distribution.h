// One probability per language label; each label is also an Ext wire string.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

// Holds 30 labels, and each member name matches its wire name exactly. Every member is optional,
// so a label the answer leaves out stays empty. It does not read as zero.
struct LanguageClassifierDistribution {
  std::optional<record::Number> bat;
  // c, cc and cpp are three separate labels, each with its own number.
  std::optional<record::Number> c;
  std::optional<record::Number> cc;
  std::optional<record::Number> cpp;
  std::optional<record::Number> css;
  // The members follow the order of the fields() tuple, which is not alphabetical by label:
  // "coffee" comes after "css".
  std::optional<record::Number> coffee;
  std::optional<record::Number> dart;
  std::optional<record::Number> erl;
  std::optional<record::Number> go;
  std::optional<record::Number> html;
  std::optional<record::Number> hs;
  std::optional<record::Number> java;
  std::optional<record::Number> js;
  std::optional<record::Number> lua;
  std::optional<record::Number> md;
  // matlab and m are separate labels as well, so they are not merged into one value.
  std::optional<record::Number> matlab;
  std::optional<record::Number> m;
  std::optional<record::Number> php;
  std::optional<record::Number> pl;
  std::optional<record::Number> ps1;
  std::optional<record::Number> py;
  // r, rb and rs are likewise distinct labels.
  std::optional<record::Number> r;
  std::optional<record::Number> rb;
  std::optional<record::Number> rs;
  std::optional<record::Number> sql;
  std::optional<record::Number> scala;
  std::optional<record::Number> sh;
  std::optional<record::Number> swift;
  std::optional<record::Number> tex;
  // ts is the last label. A new label needs a member here and an entry at the same place in
  // fields().
  std::optional<record::Number> ts;

  static constexpr std::string_view kTypeName = "LanguageClassifierDistribution";
  // Each entry maps a member to the same string as its name. Nothing here checks that the numbers
  // add up to any total.
  static constexpr auto fields() {
    return std::tuple{
        record::field(&LanguageClassifierDistribution::bat, "bat"),
        record::field(&LanguageClassifierDistribution::c, "c"),
        record::field(&LanguageClassifierDistribution::cc, "cc"),
        record::field(&LanguageClassifierDistribution::cpp, "cpp"),
        record::field(&LanguageClassifierDistribution::css, "css"),
        record::field(&LanguageClassifierDistribution::coffee, "coffee"),
        record::field(&LanguageClassifierDistribution::dart, "dart"),
        record::field(&LanguageClassifierDistribution::erl, "erl"),
        record::field(&LanguageClassifierDistribution::go, "go"),
        record::field(&LanguageClassifierDistribution::html, "html"),
        record::field(&LanguageClassifierDistribution::hs, "hs"),
        record::field(&LanguageClassifierDistribution::java, "java"),
        record::field(&LanguageClassifierDistribution::js, "js"),
        record::field(&LanguageClassifierDistribution::lua, "lua"),
        record::field(&LanguageClassifierDistribution::md, "md"),
        record::field(&LanguageClassifierDistribution::matlab, "matlab"),
        record::field(&LanguageClassifierDistribution::m, "m"),
        record::field(&LanguageClassifierDistribution::php, "php"),
        record::field(&LanguageClassifierDistribution::pl, "pl"),
        record::field(&LanguageClassifierDistribution::ps1, "ps1"),
        record::field(&LanguageClassifierDistribution::py, "py"),
        record::field(&LanguageClassifierDistribution::r, "r"),
        record::field(&LanguageClassifierDistribution::rb, "rb"),
        record::field(&LanguageClassifierDistribution::rs, "rs"),
        record::field(&LanguageClassifierDistribution::sql, "sql"),
        record::field(&LanguageClassifierDistribution::scala, "scala"),
        record::field(&LanguageClassifierDistribution::sh, "sh"),
        record::field(&LanguageClassifierDistribution::swift, "swift"),
        record::field(&LanguageClassifierDistribution::tex, "tex"),
        record::field(&LanguageClassifierDistribution::ts, "ts"),
    };
  }
};

}  // namespace kalvex::core
