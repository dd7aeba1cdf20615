#include "ml/tokenizers/char_ngram.h"

#include <unicode/ustring.h>

#include <iterator>
#include <limits>

#include "common/errors.h"
#include "common/json.h"
#include "ml/preprocessing/text_normalization.h"

namespace kalvex::ml {

namespace {

// One UTF-16 unit as UTF-8, as toUtf8 writes it: a surrogate on its own becomes U+FFFD (in an
// n-gram every unit stands alone, between blanks).
void appendUnit(char16_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c >= 0xD800 && c <= 0xDFFF) {
    out += "\xEF\xBF\xBD";
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::vector<std::string> normalizedNGrams(std::u16string_view normalized, int n, int limit) {
  auto length = static_cast<long>(normalized.size());
  std::vector<std::string> grams;
  for (long i = 0; i <= length - n && i < limit; ++i) {
    std::string gram;
    for (int k = 0; k < n; ++k) {
      if (k) gram += ' ';
      appendUnit(normalized[static_cast<std::size_t>(i + k)], gram);
    }
    grams.push_back(std::move(gram));
  }
  return grams;
}

}  // namespace

std::vector<std::string> charNGram(std::u16string_view text, int n, int limit) {
  return normalizedNGrams(removeWhitespaceAndLower(text), n, limit);
}

std::vector<std::string> charNGram(std::string_view text, int n, int limit) { return charNGram(toUtf16(text), n, limit); }

std::vector<std::string> bigramsThenTrigrams(std::u16string_view text, int limit) {
  return normalizedBigramsThenTrigrams(removeWhitespaceAndLower(text), limit);
}

std::vector<std::string> normalizedBigramsThenTrigrams(std::u16string_view normalized, int limit) {
  auto grams = normalizedNGrams(normalized, 2, limit);
  auto count = static_cast<int>(grams.size());
  if (count < limit - 1) {
    auto trigrams = normalizedNGrams(normalized, 3, limit - count);
    grams.insert(grams.end(), std::make_move_iterator(trigrams.begin()), std::make_move_iterator(trigrams.end()));
  }
  return grams;
}

TensorValue vectorize(const Vocabulary& vocabulary, const std::vector<std::string>& ngrams) {
  TensorValue::List row;
  row.reserve(ngrams.size());
  for (const auto& gram : ngrams) {
    auto found = vocabulary.find(gram);
    if (found == vocabulary.end()) {
      row.emplace_back(1.0);
    } else if (!found->second) {
      throw TypeError("The token id of \"" + gram + "\" is not an integer");
    } else {
      row.emplace_back(static_cast<double>(*found->second));
    }
  }
  return TensorValue::List{TensorValue(std::move(row))};
}

namespace {

// Reads a vocabulary file's object straight into the map, one entry per key. (A document tree of
// the project's order-keeping JSON looks every new key up among those before it, which made a
// vocabulary of 40,000 n-grams take seconds to load.) A value that is not an integer is kept
// without an id; a repeated key keeps its last value, as the document tree did.
class VocabularyReader {
 public:
  explicit VocabularyReader(Vocabulary& vocabulary) : vocabulary_(vocabulary) {}

  bool null() { return value(std::nullopt); }
  bool boolean(bool) { return value(std::nullopt); }
  bool number_integer(Json::number_integer_t v) { return value(static_cast<std::int64_t>(v)); }
  bool number_unsigned(Json::number_unsigned_t v) {
    if (v > static_cast<Json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) return value(std::nullopt);
    return value(static_cast<std::int64_t>(v));
  }
  bool number_float(Json::number_float_t, const Json::string_t&) { return value(std::nullopt); }
  bool string(Json::string_t&) { return value(std::nullopt); }
  bool binary(Json::binary_t&) { return value(std::nullopt); }

  bool start_object(std::size_t) { return open(); }
  bool start_array(std::size_t) {
    if (depth_ == 0) throw FormatError("The vocabulary is not a JSON object");
    return open();
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(Json::string_t& k) {
    if (depth_ == 1) key_ = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    const auto* parse = dynamic_cast<const Json::parse_error*>(&e);
    throw FormatError("Invalid JSON: syntax error at byte " + std::to_string(parse ? parse->byte : 0));
  }

 private:
  bool value(std::optional<std::int64_t> id) {
    if (depth_ == 0) throw FormatError("The vocabulary is not a JSON object");
    if (depth_ == 1) vocabulary_.insert_or_assign(key_, id);
    return true;
  }
  // A list or object as an entry's value is no id; what it holds is skipped.
  bool open() {
    if (depth_ == 1) vocabulary_.insert_or_assign(key_, std::nullopt);
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  Vocabulary& vocabulary_;
  std::size_t depth_ = 0;
  std::string key_;
};

}  // namespace

Vocabulary parseVocabulary(std::string_view bytes) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (status == U_INVALID_CHAR_FOUND || status == U_ILLEGAL_CHAR_FOUND) {
    throw FormatError("The vocabulary is not valid UTF-8");
  }
  // The parser takes a NUL byte for the end of its input; JSON text never holds one.
  if (auto nul = bytes.find('\0'); nul != std::string_view::npos) {
    throw FormatError("Invalid JSON: syntax error at byte " + std::to_string(nul + 1));
  }
  Vocabulary vocabulary;
  VocabularyReader reader(vocabulary);
  Json::sax_parse(bytes.begin(), bytes.end(), &reader);
  return vocabulary;
}

}  // namespace kalvex::ml
