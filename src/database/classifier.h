// What the upgrade needs of the classification facade: wait for its models, then name the
// language of a text. The service hands in the real classifier; tests a fake.
#pragma once

#include <string>

#include "common/record/number.h"
#include "common/record/required.h"

namespace kalvex::database {

struct LanguageGuess {
  std::string language;  // the display name of the best label
  record::OrderedMap<record::Number> distribution;  // label to probability, labels with a value only
};

class LanguageClassifier {
 public:
  virtual ~LanguageClassifier() = default;
  // Returns once both models have loaded; raises when they cannot.
  virtual void waitUntilBooted() = 0;
  virtual LanguageGuess classifyLanguage(const std::string& text) = 0;
};

}  // namespace kalvex::database
