// The bindings: the runtime library opened by name, models and interpreters, runs with holders.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "common/errors.h"
#include "ml/ml_errors.h"
#include "ml/ml_test_models.h"
#include "ml/runtime/interpreter.h"
#include "ml/runtime/model.h"
#include "ml/runtime/tflite_library.h"

namespace kalvex::ml {
namespace {

using testing::meanOfRowsModel;
using testing::messageOf;

// The file name is built from the operating system's name; any other name throws. library()
// returns the same object on each call.
TEST(RuntimeLibrary, FileNamePerOperatingSystem) {
  EXPECT_EQ(DynamicLibraryLoader::libraryFileName("linux"), "libtensorflowlite_c-linux.so");
  EXPECT_EQ(DynamicLibraryLoader::libraryFileName("macos"), "libtensorflowlite_c-macos.dylib");
  EXPECT_EQ(DynamicLibraryLoader::libraryFileName("windows"), "libtensorflowlite_c-windows.dll");
  EXPECT_EQ(messageOf<Exception>([] { DynamicLibraryLoader::libraryFileName("fuchsia"); }),
            "Unsupported operatingSystem for tflitelib!");
  EXPECT_EQ(&DynamicLibraryLoader::library(), &DynamicLibraryLoader::library());
}

TEST(RuntimeModel, DeletingTwiceIsAnError) {
  auto bytes = meanOfRowsModel({{0.0f}, {1.0f}});
  Model model = Model::fromBuffer(bytes);
  model.deleteModel();
  // The second deleteModel on the same model throws StateError rather than freeing twice.
  EXPECT_EQ(messageOf<StateError>([&] { model.deleteModel(); }), "Model already deleted.");
}

TEST(RuntimeModel, RefusedFilesNameTheFailedStep) {
  std::vector<std::uint8_t> garbage(64, 0x5A);
  // 64 bytes of garbage are refused when the model is built, before any interpreter exists.
  EXPECT_EQ(messageOf<ArgumentError>([&] { Interpreter::fromBuffer(garbage); }), "Unable to create model from buffer");
  model_training::ModelDef unknown;
  unknown.tensors = {{"in", model_training::kFileFloat32, {1}, {}, {}}, {"out", model_training::kFileFloat32, {1}, {}, {}}};
  unknown.operators = {{model_training::kOpAdd, {0, 0}, {1}}};
  unknown.inputs = {0};
  unknown.outputs = {1};
  // This model file is written without error, yet it is refused one step later, so the message
  // names interpreter creation instead.
  EXPECT_EQ(messageOf<ArgumentError>([&] { Interpreter::fromBuffer(model_training::writeTfliteModel(unknown)); }),
            "Unable to create interpreter.");
}

class RuntimeInterpreter : public ::testing::Test {
 protected:
  // Row i of the table is {i / 10}: the output is the mean of the ids over ten.
  Interpreter interpreter = Interpreter::fromBuffer(meanOfRowsModel({{0.0f}, {0.1f}, {0.2f}, {0.3f}}));
};

// Ids 1 and 3 pick rows 0.1 and 0.3, mean 0.2. Ids 2, 2, 2, 3 give (0.2 + 0.2 + 0.2 + 0.3) / 4 =
// 0.225. Each run resizes the input to [1, n].
TEST_F(RuntimeInterpreter, ResizesToEachRowAndFillsTheHolder) {
  EXPECT_TRUE(interpreter.allocated());
  TensorValue holder{{0.0}};
  interpreter.run(TensorValue{{1.0, 3.0}}, holder);
  EXPECT_NEAR(holder.list()[0].list()[0].asDouble(), 0.2, 1e-6);
  EXPECT_FALSE(interpreter.getInputTensors().empty());
  EXPECT_EQ(interpreter.getInputTensors()[0].shape(), (Shape{1, 2}));
  interpreter.run(TensorValue{{2.0, 2.0, 2.0, 3.0}}, holder);
  EXPECT_NEAR(holder.list()[0].list()[0].asDouble(), 0.225, 1e-6);
  EXPECT_EQ(interpreter.getInputTensors()[0].shape(), (Shape{1, 4}));
  EXPECT_EQ(interpreter.getOutputTensors()[0].name(), "mean");
}

// A byte holder receives the output's raw float32 bytes: 4 bytes for the single value 0.3 from id
// 3.
TEST_F(RuntimeInterpreter, RawBytesKeepTheCurrentShape) {
  TensorValue holder = TensorValue::bytes({});
  interpreter.run(TensorValue{{3.0}}, holder);
  ASSERT_EQ(holder.byteList().size(), 4u);
  float value;
  std::memcpy(&value, holder.byteList().data(), 4);
  EXPECT_NEAR(value, 0.3f, 1e-7);
  TensorValue::Bytes two(8, 0);  // wrong byte count for the [1, 1] input
  // Raw bytes do not resize the input, which keeps its [1, 1] shape from the last run, so 8 bytes
  // fail with StateError.
  EXPECT_EQ(messageOf<StateError>([&] { interpreter.run(TensorValue::bytes(two), holder); }), "failed precondition");
}

TEST_F(RuntimeInterpreter, HolderErrors) {
  // The model's output is [1, 1], so a [1, 30] holder is refused, and the message gives both
  // shapes.
  TensorValue wide = reshape(TensorValue(TensorValue::List(30, 0.0)), {1, 30});
  EXPECT_EQ(messageOf<ArgumentError>([&] { interpreter.run(TensorValue{{1.0}}, wide); }),
            "Output object shape mismatch, interpreter returned output of shape: [1, 1] while shape of output "
            "provided as argument in run is: [1, 30]");
  std::map<int, TensorValue*> none;
  TensorValue holder{{0.0}};
  std::map<int, TensorValue*> one{{0, &holder}};
  EXPECT_EQ(messageOf<ArgumentError>([&] { interpreter.runForMultipleInputs({}, one); }),
            "Input error: Inputs should not be null or empty.");
  EXPECT_EQ(messageOf<ArgumentError>([&] { interpreter.runForMultipleInputs({TensorValue{{1.0}}}, none); }),
            "Input error: Outputs should not be null or empty.");
  // Built from integer literals instead of doubles, the input is refused; only the start of the
  // message is fixed.
  EXPECT_EQ(messageOf<ArgumentError>([&] { interpreter.run(TensorValue{{1, 2}}, holder); }).rfind("The input element is ", 0),
            0u);
}

TEST(RuntimeInterpreterOutputs, EveryOutputNeedsAHolder) {
  // The model here has two outputs, so both need holders.
  Interpreter interpreter = Interpreter::fromBuffer(meanOfRowsModel({{0.5f, 1.0f}}, 2));
  TensorValue first{{0.0, 0.0}};
  // With a holder for output 0 only, the run fails.
  EXPECT_NE(messageOf<ArgumentError>([&] { interpreter.run(TensorValue{{0.0}}, first); }), "<no error>");
  TensorValue second{{0.0, 0.0}};
  std::map<int, TensorValue*> both{{0, &first}, {1, &second}};
  // With holders for both outputs the run succeeds, and output 1 holds the one row {0.5, 1.0}.
  interpreter.runForMultipleInputs({TensorValue{{0.0}}}, both);
  EXPECT_EQ(second, (TensorValue{{0.5, 1.0}}));
}

TEST(RuntimeInterpreterOutputs, OutOfRangeTokenFailsTheRun) {
  Interpreter interpreter = Interpreter::fromBuffer(meanOfRowsModel({{0.5f}}));
  TensorValue holder{{0.0}};
  // Id 4 is past the end of the one-row table, so the run fails with StateError.
  EXPECT_EQ(messageOf<StateError>([&] { interpreter.run(TensorValue{{4.0}}, holder); }), "failed precondition");
  // After the failed run the interpreter still works: id 0 gives 0.5.
  interpreter.run(TensorValue{{0.0}}, holder);
  EXPECT_EQ(holder, (TensorValue{{0.5}}));
}

}  // namespace
}  // namespace kalvex::ml
