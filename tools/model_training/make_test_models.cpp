// Writes the small models the runtime's tests run, into the folder given as the argument:
//   classifier_head.tflite  CAST, GATHER, MEAN, FULLY_CONNECTED (RELU, NONE), LOGISTIC
//   language_head.tflite    the same body with a SOFTMAX over five classes
//   lookup_sum.tflite       CAST, RESHAPE (shape tensor), EMBEDDING_LOOKUP, SUM, RESHAPE (option),
//                           SOFTMAX with beta 0.5
//   pooled_head.tflite      the body's mean beside a REDUCE_MAX of the same rows, joined by
//                           CONCATENATION (axis -1), then the language head
//   conv_head.tflite        rows of a [7, 1, 3] table as an NHWC image one column wide, CONV_2D
//                           (SAME, an even filter height, RELU), CONV_2D (VALID, stride 2), REDUCE_MAX
//                           over the image, then the language head
// The weights come from a fixed formula, so the files are the same on every run.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "tflite_writer.h"

using namespace model_training;

namespace {

std::vector<float> weights(std::size_t count, float phase) {
  std::vector<float> values(count);
  for (std::size_t i = 0; i < count; ++i) values[i] = std::sin(static_cast<float>(i) * 1.7f + phase) * 0.8f;
  return values;
}

TensorDef input() { return {"input", kFileFloat32, {1, 1}, std::vector<std::int32_t>{1, -1}, {}}; }

// Tensors 0..5: input, ids, embedding, gathered, pooled, axis. Returns the model with the body.
ModelDef body(int vocabulary, int depth) {
  ModelDef model;
  model.tensors = {
      input(),
      {"ids", kFileInt32, {1, 1}, std::vector<std::int32_t>{1, -1}, {}},
      {"embedding", kFileFloat32, {vocabulary, depth}, {}, floatBytes(weights(static_cast<std::size_t>(vocabulary * depth), 0.3f))},
      {"gathered", kFileFloat32, {1, 1, depth}, std::vector<std::int32_t>{1, -1, depth}, {}},
      {"pooled", kFileFloat32, {1, depth}, {}, {}},
      {"axis", kFileInt32, {1}, {}, intBytes({1})},
  };
  model.operators = {
      withCast({kOpCast, {0}, {1}}, kFileFloat32, kFileInt32),
      withGather({kOpGather, {2, 1}, {3}}, 0),
      withReducer({kOpMean, {3, 5}, {4}}, false),
  };
  model.inputs = {0};
  return model;
}

// Adds a hidden RELU layer over tensor `input` and an output layer of `classes` units; returns the
// logits tensor.
std::int32_t head(ModelDef& model, std::int32_t input, int depth, int hidden, int classes) {
  auto add = [&](TensorDef t) {
    model.tensors.push_back(std::move(t));
    return static_cast<std::int32_t>(model.tensors.size() - 1);
  };
  auto w1 = add({"w1", kFileFloat32, {hidden, depth}, {}, floatBytes(weights(static_cast<std::size_t>(hidden * depth), 1.1f))});
  auto b1 = add({"b1", kFileFloat32, {hidden}, {}, floatBytes(weights(static_cast<std::size_t>(hidden), 2.0f))});
  auto h = add({"hidden", kFileFloat32, {1, hidden}, {}, {}});
  auto w2 = add({"w2", kFileFloat32, {classes, hidden}, {}, floatBytes(weights(static_cast<std::size_t>(classes * hidden), 0.7f))});
  auto b2 = add({"b2", kFileFloat32, {classes}, {}, floatBytes(weights(static_cast<std::size_t>(classes), 0.1f))});
  auto logits = add({"logits", kFileFloat32, {1, classes}, {}, {}});
  model.operators.push_back(withFullyConnected({kOpFullyConnected, {input, w1, b1}, {h}}, 1));
  model.operators.push_back(withFullyConnected({kOpFullyConnected, {h, w2, b2}, {logits}}, 0));
  return logits;
}

ModelDef classifierHead(int classes) {
  ModelDef model = body(7, 3);
  auto logits = head(model, 4, 3, 4, classes);
  model.tensors.push_back({classes == 1 ? "probability" : "probabilities", kFileFloat32, {1, classes}, {}, {}});
  auto out = static_cast<std::int32_t>(model.tensors.size() - 1);
  model.operators.push_back(classes == 1 ? OperatorDef{kOpLogistic, {logits}, {out}} : withSoftmax({kOpSoftmax, {logits}, {out}}, 1.0f));
  model.outputs = {out};
  return model;
}

ModelDef pooledHead() {
  constexpr int kDepth = 3;
  ModelDef model = body(7, kDepth);
  model.tensors.push_back({"max_pooled", kFileFloat32, {1, kDepth}, {}, {}});
  model.tensors.push_back({"joined", kFileFloat32, {1, 2 * kDepth}, {}, {}});
  model.operators.push_back(withReducer({kOpReduceMax, {3, 5}, {6}}, false));
  model.operators.push_back(withConcatenation({kOpConcatenation, {4, 6}, {7}}, -1, 0));
  auto logits = head(model, 7, 2 * kDepth, 4, 5);
  model.tensors.push_back({"probabilities", kFileFloat32, {1, 5}, {}, {}});
  auto out = static_cast<std::int32_t>(model.tensors.size() - 1);
  model.operators.push_back(withSoftmax({kOpSoftmax, {logits}, {out}}, 1.0f));
  model.outputs = {out};
  return model;
}

ModelDef convHead() {
  ModelDef model;
  model.tensors = {
      input(),
      {"ids", kFileInt32, {1, 1}, std::vector<std::int32_t>{1, -1}, {}},
      {"table", kFileFloat32, {7, 1, 3}, {}, floatBytes(weights(21, 0.3f))},
      {"image", kFileFloat32, {1, 1, 1, 3}, std::vector<std::int32_t>{1, -1, 1, 3}, {}},
      {"filter1", kFileFloat32, {4, 4, 1, 3}, {}, floatBytes(weights(48, 1.3f))},
      {"bias1", kFileFloat32, {4}, {}, floatBytes(weights(4, 0.4f))},
      {"features1", kFileFloat32, {1, 1, 1, 4}, std::vector<std::int32_t>{1, -1, 1, 4}, {}},
      {"filter2", kFileFloat32, {3, 2, 1, 4}, {}, floatBytes(weights(24, 2.2f))},
      {"bias2", kFileFloat32, {3}, {}, floatBytes(weights(3, 0.6f))},
      {"features2", kFileFloat32, {1, 1, 1, 3}, std::vector<std::int32_t>{1, -1, 1, 3}, {}},
      {"axes", kFileInt32, {2}, {}, intBytes({1, 2})},
      {"pooled", kFileFloat32, {1, 3}, {}, {}},
  };
  model.operators = {
      withCast({kOpCast, {0}, {1}}, kFileFloat32, kFileInt32),
      withGather({kOpGather, {2, 1}, {3}}, 0),
      withConv2D({kOpConv2D, {3, 4, 5}, {6}}, 0, 1, 1, 1),
      withConv2D({kOpConv2D, {6, 7, 8}, {9}}, 1, 1, 2, 0),
      withReducer({kOpReduceMax, {9, 10}, {11}}, false),
  };
  model.inputs = {0};
  auto logits = head(model, 11, 3, 4, 5);
  model.tensors.push_back({"probabilities", kFileFloat32, {1, 5}, {}, {}});
  auto out = static_cast<std::int32_t>(model.tensors.size() - 1);
  model.operators.push_back(withSoftmax({kOpSoftmax, {logits}, {out}}, 1.0f));
  model.outputs = {out};
  return model;
}

ModelDef lookupSum() {
  ModelDef model;
  model.tensors = {
      input(),
      {"ids", kFileInt32, {1, 1}, std::vector<std::int32_t>{1, -1}, {}},
      {"flat_shape", kFileInt32, {1}, {}, intBytes({-1})},
      {"flat_ids", kFileInt32, {1}, std::vector<std::int32_t>{-1}, {}},
      {"table", kFileFloat32, {6, 4}, {}, floatBytes(weights(24, 0.9f))},
      {"rows", kFileFloat32, {1, 4}, std::vector<std::int32_t>{-1, 4}, {}},
      {"axis", kFileInt32, {1}, {}, intBytes({0})},
      {"summed", kFileFloat32, {4}, {}, {}},
      {"row", kFileFloat32, {1, 4}, {}, {}},
      {"scores", kFileFloat32, {1, 4}, {}, {}},
  };
  model.operators = {
      withCast({kOpCast, {0}, {1}}, kFileFloat32, kFileInt32),
      withReshape({kOpReshape, {1, 2}, {3}}, {-1}),
      {kOpEmbeddingLookup, {3, 4}, {5}},
      withReducer({kOpSum, {5, 6}, {7}}, false),
      withReshape({kOpReshape, {7}, {8}}, {1, 4}),
      withSoftmax({kOpSoftmax, {8}, {9}}, 0.5f),
  };
  model.inputs = {0};
  model.outputs = {9};
  return model;
}

bool write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_test_models FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  bool ok = write(folder + "/classifier_head.tflite", writeTfliteModel(classifierHead(1))) &&
            write(folder + "/language_head.tflite", writeTfliteModel(classifierHead(5))) &&
            write(folder + "/lookup_sum.tflite", writeTfliteModel(lookupSum())) &&
            write(folder + "/pooled_head.tflite", writeTfliteModel(pooledHead())) &&
            write(folder + "/conv_head.tflite", writeTfliteModel(convHead()));
  return ok ? 0 : 1;
}
