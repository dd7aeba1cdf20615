// Two record types of the same form: the text one writes, written again from that text alone, is
// what the other writes once it has read it (maps left out come back empty), and types that
// differ in a key, its place, its presence, a value's kind or an enumeration text are told apart
// at compile time.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json.h"
#include "common/record/record.h"
#include "common/record/same_form.h"

namespace kalvex::record {
namespace {

enum class FormShade { LIGHT, DARK };
// Each entry pairs a value with its JSON text and its printed name; here both texts are the same.
inline constexpr EnumTable<FormShade, 2> kShadeTable{"FormShade", {{{FormShade::LIGHT, "LIGHT", "LIGHT"}, {FormShade::DARK, "DARK", "DARK"}}}};
// Selected by overload on the enumeration type; this is how FormShade is tied to kShadeTable.
constexpr const auto& enumTable(FormShade) { return kShadeTable; }
// Knows only LIGHT, so a FormLeaf using it cannot read the DARK text that a FormShade leaf may
// write.
enum class FormFewShades { LIGHT };
inline constexpr EnumTable<FormFewShades, 1> kFewShadesTable{"FormFewShades", {{{FormFewShades::LIGHT, "LIGHT", "LIGHT"}}}};
constexpr const auto& enumTable(FormFewShades) { return kFewShadesTable; }

// Each namespace of the service has its own records of one form; these stand for two of them.
template <int N, class ShadeType = FormShade>
struct FormLeaf {
  Required<std::string> id;
  std::optional<OrderedMap<Number>> scores;
  Required<ShadeType> shade;
  std::optional<OrderedMap<Number>> weights;
  // The written type name is the same for every N, so FormLeaf<1> and FormLeaf<2> differ only as
  // C++ types.
  static constexpr std::string_view kTypeName = "FormLeaf";
  // The tuple order is the key order in the text. The optional maps sit first, between and last,
  // so the tests cover a left-out map at each place.
  static constexpr auto fields() {
    return std::tuple{field(&FormLeaf::id, "id"), field(&FormLeaf::scores, "scores"), field(&FormLeaf::shade, "shade"),
                      field(&FormLeaf::weights, "weights")};
  }
};
// N only makes distinct C++ types of one form, standing for the same record in two namespaces.
template <int N>
struct FormTree {
  std::optional<OrderedMap<Number>> first;
  Required<std::string> name;
  std::vector<FormLeaf<N>> leaves;
  // Box lets FormTree hold a FormTree, so the form is recursive.
  std::optional<Box<FormTree>> child;
  Required<Number> size;
  static constexpr std::string_view kTypeName = "FormTree";
  static constexpr auto fields() {
    return std::tuple{field(&FormTree::first, "first"), field(&FormTree::name, "name"), field(&FormTree::leaves, "leaves"),
                      field(&FormTree::child, "child"), field(&FormTree::size, "size")};
  }
};

struct FormRenamed {
  Required<std::string> ident;
  static constexpr std::string_view kTypeName = "FormRenamed";
  // The member is ident but the key is id, so the JSON form matches FormNamed's.
  static constexpr auto fields() { return std::tuple{field(&FormRenamed::ident, "id")}; }
};
struct FormNamed {
  Required<std::string> id;
  static constexpr std::string_view kTypeName = "FormNamed";
  static constexpr auto fields() { return std::tuple{field(&FormNamed::id, "id")}; }
};
struct FormNamedIfAny {
  std::optional<std::string> id;
  static constexpr std::string_view kTypeName = "FormNamedIfAny";
  static constexpr auto fields() { return std::tuple{field(&FormNamedIfAny::id, "id")}; }
};
struct FormNamedByNumber {
  Required<int64_t> id;
  static constexpr std::string_view kTypeName = "FormNamedByNumber";
  static constexpr auto fields() { return std::tuple{field(&FormNamedByNumber::id, "id")}; }
};
struct FormKeyedOtherwise {
  Required<std::string> key;
  static constexpr std::string_view kTypeName = "FormKeyedOtherwise";
  static constexpr auto fields() { return std::tuple{field(&FormKeyedOtherwise::key, "key")}; }
};

static_assert(sameJsonForm<FormTree<1>, FormTree<2>>());
static_assert(sameJsonForm<FormNamed, FormRenamed>(), "member names are not written");
static_assert(!sameJsonForm<FormNamed, FormKeyedOtherwise>(), "another key");
static_assert(!sameJsonForm<FormNamedIfAny, FormNamed>(), "a key the first may leave out, which the second needs");
static_assert(!sameJsonForm<FormNamed, FormNamedByNumber>(), "another kind of value");
static_assert(!sameJsonForm<FormLeaf<1>, FormLeaf<1, FormFewShades>>(), "an enumeration text the second does not know");
// The relation is one-way: every text the first type can write must be readable by the second.
// FewShades to Shade holds, while the reverse fails on DARK.
static_assert(sameJsonForm<FormLeaf<1, FormFewShades>, FormLeaf<1>>());

// Shade is fixed at DARK; only the id and the two maps vary between cases.
FormLeaf<1> formLeaf(std::string id, std::optional<OrderedMap<Number>> scores, std::optional<OrderedMap<Number>> weights) {
  return FormLeaf<1>{.id = std::move(id), .scores = std::move(scores), .shade = FormShade::DARK, .weights = std::move(weights)};
}

TEST(SameForm, ATextWrittenAgainIsWhatTheOtherTypeWritesAfterReadingIt) {
  OrderedMap<Number> scores;
  scores.set("a", Number(0.25));
  scores.set("b", Number(int64_t{3}));
  // The name holds quotes, braces, brackets and a backslash, to check that characters meaningful
  // in JSON do not disturb the copy when they appear inside strings.
  const FormTree<1> nested{.first = std::nullopt, .name = "inner \"}]{[\\", .leaves = {}, .child = std::nullopt, .size = Number(1.5)};
  const std::vector<FormTree<1>> trees = {
      FormTree<1>{.first = std::nullopt, .name = "bare", .leaves = {}, .child = std::nullopt, .size = Number(int64_t{0})},
      FormTree<1>{.first = scores,
              .name = "every map present, strings holding quotes, braces and backslashes \\\"}",
              .leaves = {formLeaf("l1", scores, scores)},
              .child = Box<FormTree<1>>(nested),
              .size = Number(int64_t{2})},
      FormTree<1>{.first = std::nullopt,
              .name = "maps left out first, between and last",
              .leaves = {formLeaf("l1", std::nullopt, std::nullopt), formLeaf("l2", scores, std::nullopt),
                         formLeaf("l3", std::nullopt, scores)},
              .child = Box<FormTree<1>>(FormTree<1>{.first = std::nullopt,
                                           .name = "é — 東京",
                                           .leaves = {formLeaf("deep", std::nullopt, std::nullopt)},
                                           .child = std::nullopt,
                                           .size = Number(-7.125)}),
              .size = Number(int64_t{3})},
  };
  // Each tree is written with FormTree<1> and copied through appendSameFormText. The result is
  // compared with the text written after reading into FormTree<2>. Reading fills left-out maps
  // with empty ones, so the copy must fill them too.
  for (const auto& tree : trees) {
    SCOPED_TRACE(tree.name.get());
    const std::string text = dumpJson(toJson(tree));
    std::string again;
    appendSameFormText<FormTree<1>>(text, again);
    EXPECT_EQ(again, dumpJson(toJson(fromJson<FormTree<2>>(parseJson(text)))));
  }
}

TEST(SameForm, ATextNotOfItsTypeIsRefused) {
  // Covers an unknown key, keys out of their field order (size before name), a text cut off inside
  // a nested leaf, and a string that is never closed.
  for (const std::string text : {R"({"name":"n","size":1,"unknown":2})", R"({"size":1,"name":"n"})",
                                 R"({"name":"n","leaves":[{"id":"x")", R"({"name":"n)"}) {
    SCOPED_TRACE(text);
    std::string again;
    // Any exception derived from std::logic_error satisfies the check.
    EXPECT_THROW(appendSameFormText<FormTree<1>>(text, again), std::logic_error);
  }
}

}  // namespace
}  // namespace kalvex::record
