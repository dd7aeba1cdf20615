// The C interface: statuses, input resizing and reallocation, byte-size checks, lifetimes.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime_test_support.h"

namespace {

using namespace tflite_test;

// Each test gets its own interpreter over the classifier_head fixture. If creation fails, the last
// error text explains why.
class CInterface : public testing::Test {
 protected:
  void SetUp() override {
    interpreter = makeInterpreter(readFixture("classifier_head.tflite"));
    ASSERT_TRUE(interpreter) << TfLiteKalvexLastError();
  }
  // The input tensor is fetched anew on each use rather than kept across resizes and allocations.
  TfLiteTensor* input() { return TfLiteInterpreterGetInputTensor(interpreter.get(), 0); }
  InterpreterPtr interpreter;
};

TEST_F(CInterface, DescribesItsInputsAndOutputs) {
  EXPECT_EQ(TfLiteInterpreterGetInputTensorCount(interpreter.get()), 1);
  EXPECT_EQ(TfLiteInterpreterGetOutputTensorCount(interpreter.get()), 1);
  // The model has one input and one output, so index 1 and index -1 are both out of range and
  // answer null.
  EXPECT_EQ(TfLiteInterpreterGetInputTensor(interpreter.get(), 1), nullptr);
  EXPECT_EQ(TfLiteInterpreterGetOutputTensor(interpreter.get(), -1), nullptr);
  EXPECT_EQ(TfLiteTensorType(input()), kTfLiteFloat32);
  EXPECT_STREQ(TfLiteTensorName(input()), "input");
  EXPECT_STREQ(TfLiteTensorName(TfLiteInterpreterGetOutputTensor(interpreter.get(), 0)), "probability");
  EXPECT_EQ(TfLiteTensorNumDims(input()), 2);
  // The input has two dimensions; asking for dimension 2, past the end, answers 0 rather than
  // failing.
  EXPECT_EQ(TfLiteTensorDim(input(), 1), 1);
  EXPECT_EQ(TfLiteTensorDim(input(), 2), 0);
}

TEST_F(CInterface, NothingRunsOrCopiesBeforeAllocation) {
  float value = 1.0f;
  EXPECT_EQ(TfLiteTensorData(input()), nullptr);
  EXPECT_EQ(TfLiteInterpreterInvoke(interpreter.get()), kTfLiteError);
  // Four bytes, one float32, is the byte size the copy is later accepted with. It is still refused
  // here because no buffer exists yet.
  EXPECT_EQ(TfLiteTensorCopyFromBuffer(input(), &value, 4), kTfLiteError);
  ASSERT_EQ(TfLiteInterpreterAllocateTensors(interpreter.get()), kTfLiteOk);
  EXPECT_NE(TfLiteTensorData(input()), nullptr);
  EXPECT_EQ(TfLiteTensorCopyFromBuffer(input(), &value, 4), kTfLiteOk);
  EXPECT_EQ(TfLiteInterpreterInvoke(interpreter.get()), kTfLiteOk);
}

TEST_F(CInterface, ResizeChangesTheSizeAndRequiresAnotherAllocation) {
  ASSERT_EQ(TfLiteInterpreterAllocateTensors(interpreter.get()), kTfLiteOk);
  int dims[] = {1, 5};
  ASSERT_EQ(TfLiteInterpreterResizeInputTensor(interpreter.get(), 0, dims, 2), kTfLiteOk);
  // Resizing to [1, 5] sets the byte size at once, 5 floats of 4 bytes each, but drops the buffer
  // until the next allocation.
  EXPECT_EQ(TfLiteTensorByteSize(input()), 20u);
  EXPECT_EQ(TfLiteTensorData(input()), nullptr);
  EXPECT_EQ(TfLiteInterpreterInvoke(interpreter.get()), kTfLiteError);
  ASSERT_EQ(TfLiteInterpreterAllocateTensors(interpreter.get()), kTfLiteOk);
  float row[] = {1, 2, 3, 4, 5};
  // A copy must match the byte size exactly: 16 and 24 bytes are refused, and only 20 is accepted.
  EXPECT_EQ(TfLiteTensorCopyFromBuffer(input(), row, 16), kTfLiteError);
  EXPECT_EQ(TfLiteTensorCopyFromBuffer(input(), row, 24), kTfLiteError);
  EXPECT_EQ(TfLiteTensorCopyFromBuffer(input(), row, 20), kTfLiteOk);
  ASSERT_EQ(TfLiteInterpreterInvoke(interpreter.get()), kTfLiteOk);
  EXPECT_EQ(outputShape(interpreter.get(), 0), (std::vector<int>{1, 1}));
  float out[2];
  const TfLiteTensor* output = TfLiteInterpreterGetOutputTensor(interpreter.get(), 0);
  // The output is [1, 1], which is 4 bytes, so asking for 8 is refused the same way.
  EXPECT_EQ(TfLiteTensorCopyToBuffer(output, out, 8), kTfLiteError);
  EXPECT_EQ(TfLiteTensorCopyToBuffer(output, out, 4), kTfLiteOk);
}

TEST_F(CInterface, RefusesBadResizes) {
  int negative[] = {1, -2};
  int fine[] = {1, 2};
  // Refused in turn: a negative dimension, input index 1 of a model with one input, null
  // dimensions and a null interpreter.
  EXPECT_EQ(TfLiteInterpreterResizeInputTensor(interpreter.get(), 0, negative, 2), kTfLiteError);
  EXPECT_EQ(TfLiteInterpreterResizeInputTensor(interpreter.get(), 1, fine, 2), kTfLiteError);
  EXPECT_EQ(TfLiteInterpreterResizeInputTensor(interpreter.get(), 0, nullptr, 2), kTfLiteError);
  EXPECT_EQ(TfLiteInterpreterResizeInputTensor(nullptr, 0, fine, 2), kTfLiteError);
}

TEST_F(CInterface, OutOfRangeIndexFailsTheRunAndTheNextRunWorks) {
  // Rows 0 to 6 exist, so 7 and -1 both fail the invoke.
  EXPECT_EQ(runRow(interpreter.get(), {1, 7}), kTfLiteError);  // the table has 7 rows
  EXPECT_NE(std::string(TfLiteKalvexLastError()).find("out of range"), std::string::npos);
  EXPECT_EQ(runRow(interpreter.get(), {-1}), kTfLiteError);
  // A failed invoke leaves the interpreter usable, and the next success clears the last error to
  // an empty string.
  EXPECT_EQ(runRow(interpreter.get(), {1, 6}), kTfLiteOk);
  EXPECT_STREQ(TfLiteKalvexLastError(), "");
}

TEST(CInterfaceLifetime, InterpreterOutlivesItsModelAndItsBytes) {
  auto bytes = readFixture("classifier_head.tflite");
  ModelPtr model = makeModel(bytes);
  ASSERT_TRUE(model);
  std::memset(bytes.data(), 0, bytes.size());  // the model keeps its own copy
  InterpreterPtr a(TfLiteInterpreterCreate(model.get(), nullptr));
  InterpreterPtr b(TfLiteInterpreterCreate(model.get(), nullptr));
  // The model is deleted before either interpreter runs, so each interpreter must hold what it
  // needs. Two interpreters from one model give equal outputs.
  model.reset();
  ASSERT_EQ(runRow(a.get(), {2, 3}), kTfLiteOk);
  ASSERT_EQ(runRow(b.get(), {2, 3}), kTfLiteOk);
  EXPECT_EQ(outputValues(a.get(), 0), outputValues(b.get(), 0));
}

// Null handles and pointers give an error status, zero or null, and both delete functions accept
// null.
TEST(CInterfaceLifetime, NullArgumentsAnswerWithoutCrashing) {
  EXPECT_EQ(TfLiteModelCreate(nullptr, 10), nullptr);
  EXPECT_EQ(TfLiteInterpreterCreate(nullptr, nullptr), nullptr);
  EXPECT_EQ(TfLiteInterpreterAllocateTensors(nullptr), kTfLiteError);
  EXPECT_EQ(TfLiteInterpreterInvoke(nullptr), kTfLiteError);
  EXPECT_EQ(TfLiteInterpreterGetInputTensorCount(nullptr), 0);
  EXPECT_EQ(TfLiteTensorByteSize(nullptr), 0u);
  EXPECT_EQ(TfLiteTensorData(nullptr), nullptr);
  TfLiteModelDelete(nullptr);
  TfLiteInterpreterDelete(nullptr);
}

}  // namespace
