#include "ml/tokenizers/char_ngram.h"

#include <unicode/ustring.h>

#include "common/errors.h"
#include "common/json.h"
#include "ml/preprocessing/text_normalization.h"

namespace kalvex::ml {

std::vector<std::string> charNGram(std::u16string_view text, int n, int limit) {
  std::u16string normalized = removeWhitespaceAndLower(text);
  auto length = static_cast<long>(normalized.size());
  std::vector<std::string> grams;
  std::u16string gram;
  for (long i = 0; i <= length - n && i < limit; ++i) {
    gram.clear();
    for (int k = 0; k < n; ++k) {
      if (k) gram += u' ';
      gram += normalized[static_cast<std::size_t>(i + k)];
    }
    grams.push_back(toUtf8(gram));
  }
  return grams;
}

std::vector<std::string> charNGram(std::string_view text, int n, int limit) { return charNGram(toUtf16(text), n, limit); }

std::vector<std::string> bigramsThenTrigrams(std::u16string_view text, int limit) {
  auto grams = charNGram(text, 2, limit);
  auto count = static_cast<int>(grams.size());
  if (count < limit - 1) {
    auto trigrams = charNGram(text, 3, limit - count);
    grams.insert(grams.end(), trigrams.begin(), trigrams.end());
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

Vocabulary parseVocabulary(std::string_view bytes) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (status == U_INVALID_CHAR_FOUND || status == U_ILLEGAL_CHAR_FOUND) {
    throw FormatError("The vocabulary is not valid UTF-8");
  }
  Json json = parseJson(bytes);
  if (!json.is_object()) throw FormatError("The vocabulary is not a JSON object");
  Vocabulary vocabulary;
  vocabulary.reserve(json.size());
  for (const auto& [key, value] : json.items()) {
    std::optional<std::int64_t> id;
    if (value.is_number_integer()) id = value.get<std::int64_t>();
    vocabulary.emplace(key, id);
  }
  return vocabulary;
}

}  // namespace kalvex::ml
