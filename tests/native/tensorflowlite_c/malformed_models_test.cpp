// Damaged files and models this runtime cannot run fail with a status, never a crash.
#include <gtest/gtest.h>

#include "runtime_test_support.h"
#include "tflite_writer.h"

namespace {

using namespace tflite_test;
using namespace model_training;

// Input [1, 3] through one LOGISTIC, or through the operator given.
ModelDef oneOperator(OperatorDef op = {kOpLogistic, {0}, {1}}) {
  // Tensor 0 is the input and tensor 1 the output. A tensor a caller appends becomes index 2,
  // which is the index the operators below refer to.
  ModelDef model;
  model.tensors = {{"input", kFileFloat32, {1, 3}, {}, {}}, {"output", kFileFloat32, {1, 3}, {}, {}}};
  model.operators = {std::move(op)};
  model.inputs = {0};
  model.outputs = {1};
  return model;
}

// The whole pipeline on arbitrary bytes; true when every step succeeded.
bool runsEndToEnd(const std::vector<std::uint8_t>& bytes) {
  auto interpreter = makeInterpreter(bytes);
  if (!interpreter) return false;
  // A model with no inputs counts as a failure here, before runRow would ask for input 0.
  if (TfLiteInterpreterGetInputTensorCount(interpreter.get()) < 1) return false;
  return runRow(interpreter.get(), {1, 2, 3}) == kTfLiteOk;
}

TEST(MalformedModels, WellFormedBaselineRuns) { EXPECT_TRUE(runsEndToEnd(writeTfliteModel(oneOperator()))); }

TEST(MalformedModels, RefusedAtModelCreation) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // Each case is refused by TfLiteModelCreate itself and leaves a non-empty last error.
  auto good = writeTfliteModel(oneOperator());
  auto wrongIdentifier = good;
  // Byte 7 is the last byte of the four-byte file identifier that follows the root offset in a
  // FlatBuffers file.
  wrongIdentifier[7] = '2';
  ModelDef oldVersion = oneOperator();
  oldVersion.version = 2;
  // Only tensors 0 and 1 exist, so operator input 9 and graph output 2 both point past the tensor
  // list.
  ModelDef badOperatorInput = oneOperator({kOpLogistic, {9}, {1}});
  ModelDef badGraphOutput = oneOperator();
  badGraphOutput.outputs = {2};
  ModelDef shortBuffer = oneOperator({kOpFullyConnected, {0, 2}, {1}});
  // The weights declare [3, 3], nine floats or 36 bytes, but the buffer holds only three floats,
  // which is 12 bytes.
  shortBuffer.tensors.push_back({"weights", kFileFloat32, {3, 3}, {}, floatBytes({1, 2, 3})});
  std::vector<Case> cases{
      {"empty", {}},
      {"only a header", std::vector<std::uint8_t>(good.begin(), good.begin() + 8)},
      {"wrong identifier", wrongIdentifier},
      {"schema version 2", writeTfliteModel(oldVersion)},
      {"operator input out of range", writeTfliteModel(badOperatorInput)},
      {"graph output out of range", writeTfliteModel(badGraphOutput)},
      {"buffer shorter than its tensor", writeTfliteModel(shortBuffer)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TfLiteModelCreate(c.bytes.data(), c.bytes.size()), nullptr) << c.name;
    EXPECT_STRNE(TfLiteKalvexLastError(), "") << c.name;
  }
}

// These models pass model creation and are refused only when an interpreter is built, with a
// message naming the cause.
TEST(MalformedModels, UnsupportedContentIsRefusedAtInterpreterCreation) {
  ModelDef unknownOperator = oneOperator({kOpAdd, {0, 0}, {1}});
  OperatorDef custom{32, {0}, {1}};
  custom.customCode = "MyOp";
  ModelDef customOperator = oneOperator(custom);
  ModelDef unsupportedType = oneOperator();
  unsupportedType.tensors[0].type = 3;  // uint8
  // Tensor 1 is not a graph input, and nothing writes it before this operator reads it.
  ModelDef readsUnwrittenTensor = oneOperator({kOpLogistic, {1}, {0}});
  struct Case {
    const char* name;
    ModelDef model;
    const char* message;
  };
  for (const auto& c : std::vector<Case>{{"unknown operator", unknownOperator, "builtin code 0"},
                                         {"custom operator", customOperator, "custom code \"MyOp\""},
                                         {"uint8 tensor", unsupportedType, "type code 3"},
                                         {"operator order", readsUnwrittenTensor, "before any operator writes it"}}) {
    auto bytes = writeTfliteModel(c.model);
    ModelPtr model = makeModel(bytes);
    ASSERT_TRUE(model) << c.name;
    EXPECT_EQ(TfLiteInterpreterCreate(model.get(), nullptr), nullptr) << c.name;
    EXPECT_NE(std::string(TfLiteKalvexLastError()).find(c.message), std::string::npos)
        << c.name << ": " << TfLiteKalvexLastError();
  }
}

// Each model passes both creation steps. The shape error is caught by
// TfLiteInterpreterAllocateTensors, with a message naming the cause.
TEST(MalformedModels, ShapeErrorsFailAllocation) {
  ModelDef mismatch = oneOperator({kOpFullyConnected, {0, 2}, {1}});
  // Four columns of weights meet an input only three wide.
  mismatch.tensors.push_back({"weights", kFileFloat32, {2, 4}, {}, floatBytes(std::vector<float>(8, 1.0f))});
  // The input [1, 3] joined with a constant that differs from it outside the axis, or in rank.
  auto joinedWith = [](std::vector<std::int32_t> shape, std::int32_t axis, std::int8_t activation = 0) {
    ModelDef model = oneOperator(withConcatenation({kOpConcatenation, {0, 2}, {1}}, axis, activation));
    // The constant is filled with ones, one per element: shape {1, 2} takes 2 floats and {3} takes
    // 3.
    std::size_t count = 1;
    for (auto d : shape) count *= static_cast<std::size_t>(d);
    model.tensors.push_back({"other", kFileFloat32, shape, {}, floatBytes(std::vector<float>(count, 1.0f))});
    return model;
  };
  struct Case {
    const char* name;
    ModelDef model;
    const char* message;
  };
  // Measured against the input [1, 3]: {1, 2} on axis 0 differs in dimension 1, and {3} has rank
  // 1, not 2. Axis 2 does not exist in rank 2, and activation 1 asks for a fused activation, which
  // is refused here.
  for (const auto& c : std::vector<Case>{{"weights wider than the input", mismatch, "FULLY_CONNECTED"},
                                         {"joined rows of other widths", joinedWith({1, 2}, 0), "outside the axis"},
                                         {"joined tensors of other ranks", joinedWith({3}, 0), "rank"},
                                         {"joined on a missing axis", joinedWith({1, 3}, 2), "axis out of range"},
                                         {"joined with a fused activation", joinedWith({1, 3}, 1, 1), "fused activation"}}) {
    auto interpreter = makeInterpreter(writeTfliteModel(c.model));
    ASSERT_TRUE(interpreter) << c.name;
    EXPECT_EQ(TfLiteInterpreterAllocateTensors(interpreter.get()), kTfLiteError) << c.name;
    EXPECT_NE(std::string(TfLiteKalvexLastError()).find(c.message), std::string::npos) << c.name << ": " << TfLiteKalvexLastError();
  }
}

// Every prefix and every single-byte corruption of a real model: failures must be statuses.
TEST(MalformedModels, TruncatedAndCorruptedFilesNeverCrash) {
  auto good = readFixture("classifier_head.tflite");
  int ran = 0;
  // Every prefix, from the empty file up to one byte short of the whole, goes through the full
  // pipeline, and none may run.
  for (std::size_t length = 0; length < good.size(); ++length) {
    ran += runsEndToEnd(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(length)));
  }
  EXPECT_EQ(ran, 0) << "a truncated file ran";
  for (std::size_t at = 0; at < good.size(); ++at) {
    // Each byte in turn is overwritten with three values. The result is ignored, since a damaged
    // file may still run; only a clean return is required.
    for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0x7F}, std::uint8_t{0xFF}}) {
      auto damaged = good;
      damaged[at] = value;
      runsEndToEnd(damaged);
    }
  }
}

}  // namespace
