// Helpers of the classification tests. The small models written here answer from a table of
// rows picked by the token ids, so a test chooses what the model answers for each n-gram.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "ml/models/tflite_base_model.h"
#include "tflite_writer.h"

namespace kalvex::ml::testing {

// input [1, n] -> CAST -> GATHER rows of `table` -> MEAN over n -> output [1, width]: the output
// is the mean of the table rows of the token ids.
inline std::vector<std::uint8_t> meanOfRowsModel(const std::vector<std::vector<float>>& table, int outputs = 1) {
  using namespace model_training;
  auto width = static_cast<std::int32_t>(table.front().size());
  std::vector<float> flat;
  for (const auto& row : table) flat.insert(flat.end(), row.begin(), row.end());
  ModelDef model;
  model.tensors = {
      {"input", kFileFloat32, {1, 1}, std::vector<std::int32_t>{1, -1}, {}},
      {"ids", kFileInt32, {1, 1}, {}, {}},
      {"table", kFileFloat32, {static_cast<std::int32_t>(table.size()), width}, {}, floatBytes(flat)},
      {"rows", kFileFloat32, {1, 1, width}, {}, {}},
      {"axis", kFileInt32, {1}, {}, intBytes({1})},
      {"mean", kFileFloat32, {1, width}, {}, {}},
      {"copy", kFileFloat32, {1, width}, {}, {}},
  };
  model.operators = {withCast({kOpCast, {0}, {1}}, kFileFloat32, kFileInt32), withGather({kOpGather, {2, 1}, {3}}, 0),
                     withReducer({kOpMean, {3, 4}, {5}}, false)};
  model.inputs = {0};
  model.outputs = {5};
  if (outputs == 2) {
    model.operators.push_back(withReshape({kOpReshape, {5}, {6}}, {1, width}));
    model.outputs.push_back(6);
  }
  return writeTfliteModel(model);
}

// The text of the E that `call` raises, or "<no error>".
template <typename E>
std::string messageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const E& e) {
    return e.what();
  }
  return "<no error>";
}

inline BytesFuture ready(std::vector<std::uint8_t> bytes) {
  std::promise<std::vector<std::uint8_t>> promise;
  promise.set_value(std::move(bytes));
  return promise.get_future().share();
}

inline BytesFuture ready(const std::string& text) { return ready(std::vector<std::uint8_t>(text.begin(), text.end())); }

}  // namespace kalvex::ml::testing
