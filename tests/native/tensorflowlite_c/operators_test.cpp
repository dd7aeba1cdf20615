// Each operator's outputs against the reference runtime's, for the same model files and inputs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/json.h"
#include "runtime_test_support.h"

namespace {

using namespace tflite_test;

// The fixture's bytes are read as text and parsed.
kalvex::Json readJson(const std::string& name) {
  auto bytes = readFixture(name);
  return kalvex::parseJson(std::string(bytes.begin(), bytes.end()));
}

// The model field is a base name that also names its expected-results file; the inputs field names
// the file whose runs the model is fed.
struct OracleCase {
  const char* model;
  const char* inputs;
};

class OperatorsMatchReference : public testing::TestWithParam<OracleCase> {};

TEST_P(OperatorsMatchReference, EveryRunMatchesWithinTolerance) {
  const auto& param = GetParam();
  auto interpreter = makeInterpreter(readFixture(std::string(param.model) + ".tflite"));
  ASSERT_TRUE(interpreter) << TfLiteKalvexLastError();
  // Runs and results are matched by index, so the two files must list the same number of entries.
  auto runs = readJson(param.inputs)["runs"];
  auto expected = readJson(std::string(param.model) + ".expected.json")["results"];
  ASSERT_EQ(runs.size(), expected.size());
  // One interpreter for all runs: the input is resized (and everything reallocated) each time.
  for (std::size_t r = 0; r < runs.size(); ++r) {
    SCOPED_TRACE("run " + std::to_string(r));
    std::vector<float> row;
    for (const auto& v : runs[r]) row.push_back(v.get<float>());
    auto status = runRow(interpreter.get(), row);
    // A result marked with an error only requires the run to fail; its outputs are not checked.
    if (expected[r].contains("error")) {
      EXPECT_EQ(status, kTfLiteError);
      continue;
    }
    ASSERT_EQ(status, kTfLiteOk) << TfLiteKalvexLastError();
    const auto& out = expected[r]["outputs"][0];
    EXPECT_EQ(outputShape(interpreter.get(), 0), out["shape"].get<std::vector<int>>());
    auto values = outputValues(interpreter.get(), 0);
    ASSERT_EQ(values.size(), out["data"].size());
    // Each value may differ from the reference by up to 1e-5 in absolute terms.
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], out["data"][i].get<double>(), 1e-5);
  }
}

// Test names come from the model name, so the report names the fixture that fails.
INSTANTIATE_TEST_SUITE_P(Fixtures, OperatorsMatchReference,
                         testing::Values(OracleCase{"classifier_head", "inputs.json"},
                                         OracleCase{"language_head", "inputs.json"},
                                         OracleCase{"lookup_sum", "lookup_inputs.json"},
                                         OracleCase{"pooled_head", "inputs.json"},
                                         OracleCase{"conv_head", "conv_inputs.json"}),
                         [](const auto& info) { return std::string(info.param.model); });

}  // namespace
