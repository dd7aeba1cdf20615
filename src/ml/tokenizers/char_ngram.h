// Character n-grams of a normalized text and their token ids: the input row of both models.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ml/runtime/tensor_value.h"

namespace kalvex::ml {

// N-gram text to token id; an entry without a value is one whose id in the file is not an
// integer, which fails when that n-gram is met.
using Vocabulary = std::unordered_map<std::string, std::optional<std::int64_t>>;

// Normalizes the text, then takes the n-grams at start positions 0, 1, ... (at most `limit`),
// each written as its n characters separated by single blanks ("a b c").
std::vector<std::string> charNGram(std::u16string_view text, int n, int limit);
std::vector<std::string> charNGram(std::string_view text, int n, int limit);

// The bigrams, then as many trigrams as fit under `limit`.
std::vector<std::string> bigramsThenTrigrams(std::u16string_view text, int limit);
// The same of a text normalized already (it is not normalized again). They read at most the
// first `limit` + 2 units.
std::vector<std::string> normalizedBigramsThenTrigrams(std::u16string_view normalized, int limit);

// One row [[id, ...]] of token ids as doubles; 1 for n-grams missing from the vocabulary.
// A vocabulary value that is not an integer raises kalvex::TypeError.
TensorValue vectorize(const Vocabulary& vocabulary, const std::vector<std::string>& ngrams);

// Parses a vocabulary file: UTF-8 JSON holding one object. Malformed UTF-8, malformed JSON or
// another kind of value raises kalvex::FormatError.
Vocabulary parseVocabulary(std::string_view bytes);

}  // namespace kalvex::ml
