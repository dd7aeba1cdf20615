/*
 * Checks and runs twelve builtin operators on float32 data, with int32 used for indices, axes,
 * shapes and CAST, and exposes them through findKernel, a linear search of a fixed table keyed by
 * builtin code. Prepare checks input and output counts, types and option values, reads any
 * constant int32 inputs it needs, and writes the output shape. Eval then reads the inputs through
 * words, floats or ints and writes the output, assuming its buffer already holds the shape prepare
 * set. Several evals recompute what prepare derived, such as axes or convolution geometry, instead
 * of storing it on the node. Every failure throws RuntimeError prefixed with the node's op name.
 */
#include "kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tflite_runtime {
namespace {

// Builtin operator codes of the public schema.
enum BuiltinCode : std::int32_t {
  kConcatenation = 2,
  kConv2D = 3,
  kEmbeddingLookup = 7,
  kFullyConnected = 9,
  kLogistic = 14,
  kReshape = 22,
  kSoftmax = 25,
  kGather = 36,
  kMean = 40,
  kCast = 53,
  kSum = 74,
  kReduceMax = 82,
};

enum Activation : std::int8_t { kNone = 0, kRelu = 1, kReluN1To1 = 2, kRelu6 = 3, kTanh = 4 };

// memcpy that accepts the null data of empty tensors.
void copyBytes(void* to, const void* from, std::size_t size) {
  if (size > 0) std::memcpy(to, from, size);
}

void require(bool condition, const Node& node, const std::string& message) {
  if (!condition) throw RuntimeError(node.opName + ": " + message);
}

void requireType(const TfLiteTensor& tensor, TfLiteType type, const Node& node, const char* role) {
  require(tensor.type == type, node, std::string(role) + " has an unsupported type");
}

// Only the first minimum positions are checked with hasInput, so later inputs such as a bias may
// be absent and callers must test them with hasInput before use; exactly one output is required.
void requireInputs(const Node& node, std::size_t minimum, std::size_t maximum) {
  require(node.inputCount() >= minimum && node.inputCount() <= maximum && node.op.outputs.size() == 1, node,
          "wrong number of inputs or outputs");
  for (std::size_t i = 0; i < minimum; ++i) require(node.hasInput(i), node, "a required input is missing");
}

// Multiplies dims in the half-open range [from, to), and an empty range gives 1: for shape
// [2,3,4], product(0,1) is 2 and product(2,3) is 4.
std::size_t product(const std::vector<std::int32_t>& shape, std::size_t from, std::size_t to) {
  std::size_t result = 1;
  for (std::size_t i = from; i < to; ++i) result *= static_cast<std::size_t>(shape[i]);
  return result;
}

// A negative axis counts from the end: for rank 3, axis -1 becomes 2, while 3 or -4 throw. For
// rank 0 every axis throws.
std::int32_t normalizeAxis(std::int32_t axis, std::size_t rank, const Node& node) {
  auto r = static_cast<std::int32_t>(rank);
  if (axis < 0) axis += r;
  require(axis >= 0 && axis < r, node, "axis out of range");
  return axis;
}

// Constant int32 data read at prepare time (axes, target shapes).
std::vector<std::int32_t> constantInts(const TfLiteTensor& tensor, const Node& node, const char* role) {
  // Constant is required because the values shape the output during prepare; the copy takes
  // elementCount int32 values from the tensor's data.
  require(tensor.type == kTfLiteInt32 && tensor.constant, node, std::string(role) + " must be a constant int32 tensor");
  return std::vector<std::int32_t>(tensor.ints(), tensor.ints() + tensor.elementCount());
}

// --- CAST: float32 <-> int32; float to int truncates toward zero.

void castPrepare(Node& node) {
  requireInputs(node, 1, 1);
  auto& in = node.input(0);
  auto& out = node.output(0);
  // Both ends must be one of the two types; equal types pass too and are copied unchanged in eval.
  for (auto* t : {&in, &out}) {
    require(t->type == kTfLiteFloat32 || t->type == kTfLiteInt32, node, "only float32 and int32 are supported");
  }
  out.shape = in.shape;
}

// NaN becomes 0, and values beyond int32 are clamped first so the cast is defined: 3e9 gives
// 2147483520 and -2.7 gives -2.
std::int32_t truncateToInt(float value) {
  if (std::isnan(value)) return 0;
  constexpr float kLimit = 2147483520.0f;  // largest float below 2^31
  return static_cast<std::int32_t>(std::clamp(value, -kLimit, kLimit));
}

void castEval(Node& node) {
  auto& in = node.input(0);
  auto& out = node.output(0);
  std::size_t n = in.elementCount();
  // Both types are 4 bytes wide, so equal types are a plain copy of n words.
  if (in.type == out.type) {
    copyBytes(out.words(), in.words(), n * 4);
  } else if (in.type == kTfLiteFloat32) {
    for (std::size_t i = 0; i < n; ++i) out.ints()[i] = truncateToInt(in.floats()[i]);
  } else {
    for (std::size_t i = 0; i < n; ++i) out.floats()[i] = static_cast<float>(in.ints()[i]);
  }
}

// --- GATHER (batch_dims 0) and EMBEDDING_LOOKUP: rows of a table picked by int32 indices.

struct GatherPlan {
  // outer is the product of params dims before the axis, inner the product after it, both counted
  // in 4-byte words; indexCount is every element of indices.
  std::size_t outer, axisSize, inner, indexCount;
};

// For params [2,5,3], axis 1 and indices [4]: outer 2, axisSize 5, inner 3, indexCount 4.
GatherPlan gatherPlan(const TfLiteTensor& params, const TfLiteTensor& indices, std::int32_t axis) {
  GatherPlan plan;
  plan.outer = product(params.shape, 0, static_cast<std::size_t>(axis));
  plan.axisSize = static_cast<std::size_t>(params.shape[static_cast<std::size_t>(axis)]);
  plan.inner = product(params.shape, static_cast<std::size_t>(axis) + 1, params.shape.size());
  plan.indexCount = indices.elementCount();
  return plan;
}

// For each outer block and each index, copies one row of inner words: the source starts at
// (o*axisSize + index)*inner and the destination at (o*indexCount + i)*inner. With the plan above,
// o 1 and index 2 read from word 21. Each element is taken as one 4-byte word.
void gatherRows(Node& node, const TfLiteTensor& params, const TfLiteTensor& indices, TfLiteTensor& out,
                const GatherPlan& plan) {
  for (std::size_t o = 0; o < plan.outer; ++o) {
    for (std::size_t i = 0; i < plan.indexCount; ++i) {
      std::int32_t index = indices.ints()[i];
      // The message is made only for an index out of range: making it for every index was most
      // of the lookup's time.
      if (index < 0 || static_cast<std::size_t>(index) >= plan.axisSize) {
        require(false, node,
                "index " + std::to_string(index) + " out of range [0, " + std::to_string(plan.axisSize) + ")");
      }
      const auto* from = params.words() + (o * plan.axisSize + static_cast<std::size_t>(index)) * plan.inner;
      auto* to = out.words() + (o * plan.indexCount + i) * plan.inner;
      copyBytes(to, from, plan.inner * 4);
    }
  }
}

void gatherPrepare(Node& node) {
  requireInputs(node, 2, 2);
  auto& params = node.input(0);
  auto& indices = node.input(1);
  auto& out = node.output(0);
  requireType(indices, kTfLiteInt32, node, "indices");
  require(!params.shape.empty(), node, "params must have at least one dimension");
  require(node.op.options.batchDims == 0, node, "batch_dims other than 0 is not supported");
  require(out.type == params.type, node, "output type differs from params");
  auto axis = static_cast<std::size_t>(normalizeAxis(node.op.options.axis, params.shape.size(), node));
  // The output shape is params dims before the axis, then the whole indices shape, then params
  // dims after it: the example above gives [2,4,3], and scalar indices drop the axis.
  std::vector<std::int32_t> shape(params.shape.begin(), params.shape.begin() + static_cast<long>(axis));
  shape.insert(shape.end(), indices.shape.begin(), indices.shape.end());
  shape.insert(shape.end(), params.shape.begin() + static_cast<long>(axis) + 1, params.shape.end());
  out.shape = shape;
}

void gatherEval(Node& node) {
  auto& params = node.input(0);
  auto& indices = node.input(1);
  auto axis = normalizeAxis(node.op.options.axis, params.shape.size(), node);
  gatherRows(node, params, indices, node.output(0), gatherPlan(params, indices, axis));
}

void embeddingLookupPrepare(Node& node) {
  requireInputs(node, 2, 2);
  auto& lookup = node.input(0);
  auto& value = node.input(1);
  auto& out = node.output(0);
  requireType(lookup, kTfLiteInt32, node, "lookup");
  require(lookup.shape.size() == 1, node, "lookup must be one-dimensional");
  require(value.shape.size() >= 2, node, "value must have at least two dimensions");
  requireType(value, kTfLiteFloat32, node, "value");
  requireType(out, kTfLiteFloat32, node, "output");
  // The output is one row per lookup entry, each shaped like value without its first dim: lookup
  // [4] and value [10,8] give [4,8].
  std::vector<std::int32_t> shape{lookup.shape[0]};
  shape.insert(shape.end(), value.shape.begin() + 1, value.shape.end());
  out.shape = shape;
}

void embeddingLookupEval(Node& node) {
  auto& lookup = node.input(0);
  auto& value = node.input(1);
  // An embedding lookup is a gather on axis 0; note the table is the second input here but the
  // first argument to gatherPlan.
  gatherRows(node, value, lookup, node.output(0), gatherPlan(value, lookup, 0));
}

// --- MEAN, SUM and REDUCE_MAX over constant axes.

std::vector<bool> reducedAxes(Node& node) {
  auto& in = node.input(0);
  std::vector<bool> reduced(in.shape.size(), false);
  for (auto axis : constantInts(node.input(1), node, "axes")) {
    reduced[static_cast<std::size_t>(normalizeAxis(axis, in.shape.size(), node))] = true;
  }
  return reduced;
}

void reducePrepare(Node& node) {
  requireInputs(node, 2, 2);
  auto& in = node.input(0);
  auto& out = node.output(0);
  requireType(in, kTfLiteFloat32, node, "input");
  requireType(out, kTfLiteFloat32, node, "output");
  auto reduced = reducedAxes(node);
  // Reduced axes are dropped, or kept as 1 with keepDims: shape [2,3,4] over axes [1] gives [2,4],
  // or [2,1,4].
  std::vector<std::int32_t> shape;
  for (std::size_t d = 0; d < in.shape.size(); ++d) {
    if (!reduced[d]) {
      shape.push_back(in.shape[d]);
    } else if (node.op.options.keepDims) {
      shape.push_back(1);
    }
  }
  out.shape = shape;
}

enum class Reduction { kSum, kMean, kMax };

// The reduction is a template argument so that the inner loops carry no branch on it.
template <Reduction reduction>
void reduceInto(Node& node) {
  auto& in = node.input(0);
  auto& out = node.output(0);
  auto reduced = reducedAxes(node);
  std::size_t outCount = out.elementCount();
  constexpr bool max = reduction == Reduction::kMax;
  // A maximum over nothing is the lowest float, as in the reference runtime.
  std::vector<double> sums(outCount, max ? static_cast<double>(std::numeric_limits<float>::lowest()) : 0.0);
  // Sums and maxima are accumulated in double and narrowed to float only when written.
  auto add = [](double& into, float value) {
    if constexpr (max) {
      into = std::max(into, static_cast<double>(value));
    } else {
      into += value;
    }
  };
  std::size_t total = in.elementCount();
  const float* values = in.floats();
  // first is the first reduced axis and last the end of the run of reduced axes from it. With no
  // axis reduced, both equal the rank, so the fast path below takes outer as every element with
  // span and inner 1, a plain copy.
  auto first = static_cast<std::size_t>(std::find(reduced.begin(), reduced.end(), true) - reduced.begin());
  auto last = first;
  while (last < reduced.size() && reduced[last]) ++last;
  if (std::find(reduced.begin() + static_cast<long>(last), reduced.end(), true) == reduced.end()) {
    // The reduced axes are one run (the pooling of a model is): each output sums a strided block,
    // in the same order as the general walk below, so the result is the same to the bit.
    std::size_t outer = product(in.shape, 0, first);
    std::size_t span = product(in.shape, first, last);
    std::size_t inner = product(in.shape, last, in.shape.size());
    for (std::size_t o = 0; o < outer; ++o) {
      double* target = sums.data() + o * inner;
      for (std::size_t r = 0; r < span; ++r) {
        const float* row = values + (o * span + r) * inner;
        for (std::size_t i = 0; i < inner; ++i) add(target[i], row[i]);
      }
    }
  } else {
    // index is a row-major counter over the input; target is built from the unreduced coordinates
    // only, which is the output's row-major position whether or not kept 1s are present. For
    // [2,3,4] over axes [0,2], target is just index[1].
    std::vector<std::size_t> index(in.shape.size(), 0);
    for (std::size_t flat = 0; flat < total; ++flat) {
      std::size_t target = 0;
      for (std::size_t d = 0; d < in.shape.size(); ++d) {
        if (!reduced[d]) target = target * static_cast<std::size_t>(in.shape[d]) + index[d];
      }
      add(sums[target], values[flat]);
      // Advances the counter from the last dim, carrying into earlier dims as each wraps to 0.
      for (std::size_t d = in.shape.size(); d-- > 0;) {
        if (++index[d] < static_cast<std::size_t>(in.shape[d])) break;
        index[d] = 0;
      }
    }
  }
  // Every output receives the same number of inputs, total/outCount: [2,3,4] over axis 1 gives
  // 24/8 = 3. An empty output gives 0, and a mean over 0 inputs writes 0.
  std::size_t perOutput = outCount == 0 ? 0 : total / outCount;
  for (std::size_t i = 0; i < outCount; ++i) {
    double value = sums[i];
    if constexpr (reduction == Reduction::kMean) value = perOutput == 0 ? 0.0 : value / static_cast<double>(perOutput);
    out.floats()[i] = static_cast<float>(value);
  }
}

void meanEval(Node& node) { reduceInto<Reduction::kMean>(node); }
void sumEval(Node& node) { reduceInto<Reduction::kSum>(node); }
void maxEval(Node& node) { reduceInto<Reduction::kMax>(node); }

// --- CONCATENATION of tensors that agree on every dimension but the axis.

void concatenationPrepare(Node& node) {
  // Any count of inputs from one upward; each is checked for presence inside the loop.
  require(node.inputCount() >= 1 && node.op.outputs.size() == 1, node, "wrong number of inputs or outputs");
  auto& out = node.output(0);
  require(out.type == kTfLiteFloat32 || out.type == kTfLiteInt32, node, "only float32 and int32 are supported");
  // Only no fused activation is accepted, because eval copies bytes and applies none.
  require(node.op.options.fusedActivation == kNone, node, "a fused activation is not supported");
  const auto& first = node.input(0);
  auto axis = static_cast<std::size_t>(normalizeAxis(node.op.options.axis, first.shape.size(), node));
  std::vector<std::int32_t> shape = first.shape;
  // The axis size starts at 0 and the loop, which includes the first input, adds every input's
  // size along it: [2,3] and [2,5] on axis 1 give [2,8].
  shape[axis] = 0;
  for (std::size_t i = 0; i < node.inputCount(); ++i) {
    require(node.hasInput(i), node, "a required input is missing");
    const auto& in = node.input(i);
    require(in.type == out.type, node, "input type differs from the output");
    require(in.shape.size() == shape.size(), node, "inputs differ in rank");
    for (std::size_t d = 0; d < shape.size(); ++d) {
      require(d == axis || in.shape[d] == first.shape[d], node,
              "input " + shapeText(in.shape) + " does not fit " + shapeText(first.shape) + " outside the axis");
    }
    shape[axis] += in.shape[axis];
  }
  out.shape = shape;
}

// For each input, copies its outer blocks of axis*inner words into the output at a running offset.
// For the example above: outer 2, inner 1, outRow 8; the first input fills offsets 0 and 8, the
// second 3 and 11.
void concatenationEval(Node& node) {
  auto& out = node.output(0);
  auto axis = static_cast<std::size_t>(normalizeAxis(node.op.options.axis, out.shape.size(), node));
  std::size_t outer = product(out.shape, 0, axis);
  std::size_t inner = product(out.shape, axis + 1, out.shape.size());
  std::size_t outRow = static_cast<std::size_t>(out.shape[axis]) * inner;
  std::size_t offset = 0;
  for (std::size_t i = 0; i < node.inputCount(); ++i) {
    const auto& in = node.input(i);
    std::size_t block = static_cast<std::size_t>(in.shape[axis]) * inner;
    for (std::size_t o = 0; o < outer; ++o) copyBytes(out.words() + o * outRow + offset, in.words() + o * block, block * 4);
    offset += block;
  }
}

// --- FULLY_CONNECTED: y = x W^T + b, then the fused activation.

float activate(float x, std::int8_t activation) {
  switch (activation) {
    case kRelu: return std::max(0.0f, x);
    case kReluN1To1: return std::clamp(x, -1.0f, 1.0f);
    case kRelu6: return std::clamp(x, 0.0f, 6.0f);
    case kTanh: return std::tanh(x);
    default: return x;
  }
}

void fullyConnectedPrepare(Node& node) {
  requireInputs(node, 2, 3);
  auto& in = node.input(0);
  auto& weights = node.input(1);
  auto& out = node.output(0);
  const auto& options = node.op.options;
  for (auto* t : {&in, &weights, &out}) requireType(*t, kTfLiteFloat32, node, "tensor");
  require(weights.shape.size() == 2, node, "weights must be two-dimensional");
  require(options.weightsFormat == 0, node, "only the default weights format is supported");
  require(options.fusedActivation >= kNone && options.fusedActivation <= kTanh, node, "unsupported fused activation");
  // Each of the units weight rows is dotted with one depth-long chunk of the input, so depth must
  // divide the input's element count.
  auto units = weights.shape[0];
  auto depth = static_cast<std::size_t>(weights.shape[1]);
  require(depth > 0, node, "weights have no columns");
  if (node.hasInput(2)) {
    auto& bias = node.input(2);
    requireType(bias, kTfLiteFloat32, node, "bias");
    require(bias.elementCount() == static_cast<std::size_t>(units), node, "bias size differs from the units");
  }
  std::size_t count = in.elementCount();
  require(count % depth == 0, node, "input size " + std::to_string(count) + " is not a multiple of " + std::to_string(depth));
  // Input [2,3,4] with depth 4 has 24 elements and gives 6 rows: [2,3,units] with keepNumDims,
  // else [6,units].
  if (options.keepNumDims) {
    require(!in.shape.empty() && static_cast<std::size_t>(in.shape.back()) == depth, node, "last input dimension differs from the weights");
    out.shape = in.shape;
    out.shape.back() = units;
  } else {
    out.shape = {static_cast<std::int32_t>(count / depth), units};
  }
}

void fullyConnectedEval(Node& node) {
  auto& in = node.input(0);
  auto& weights = node.input(1);
  auto& out = node.output(0);
  const float* bias = node.hasInput(2) ? node.input(2).floats() : nullptr;
  auto units = static_cast<std::size_t>(weights.shape[0]);
  auto depth = static_cast<std::size_t>(weights.shape[1]);
  std::size_t batches = in.elementCount() / depth;
  for (std::size_t b = 0; b < batches; ++b) {
    const float* x = in.floats() + b * depth;
    for (std::size_t u = 0; u < units; ++u) {
      const float* w = weights.floats() + u * depth;
      float sum = 0.0f;
      // Accumulated in float, in the order of k, with the bias added after the dot product.
      for (std::size_t k = 0; k < depth; ++k) sum += x[k] * w[k];
      if (bias) sum += bias[u];
      out.floats()[b * units + u] = activate(sum, node.op.options.fusedActivation);
    }
  }
}

// --- CONV_2D over NHWC input with an [out, height, width, in] filter, SAME or VALID padding,
// strides and dilations, then the fused activation.

enum Padding : std::uint8_t { kSame = 0, kValid = 1 };

struct ConvAxis {
  // The geometry of one spatial axis; out is the output size along it.
  std::int32_t in, filter, stride, dilation, out, before;  // before: padding ahead of the first row
};

ConvAxis convAxis(std::int32_t in, std::int32_t filter, std::int32_t stride, std::int32_t dilation, bool same) {
  ConvAxis axis{in, filter, stride, dilation, 0, 0};
  // The extent of the dilated filter: filter 3 with dilation 2 spans 5 inputs.
  std::int32_t spanned = (filter - 1) * dilation + 1;
  // SAME gives ceil(in/stride), VALID the count of whole filter placements: in 10, stride 2 and
  // spanned 3 give 5 and 4. SAME pads in total (out-1)*stride + spanned - in, and the smaller half
  // goes before: in 5, stride 1, filter 3 pad 2 with 1 before; an odd total puts the extra row
  // after.
  axis.out = same ? (in + stride - 1) / stride : (in - spanned + stride) / stride;
  if (same) axis.before = std::max(0, (axis.out - 1) * stride + spanned - in) / 2;
  return axis;
}

// Dims 1 and 2 are height and width of both the NHWC input and the [out, height, width, in]
// filter.
std::pair<ConvAxis, ConvAxis> convAxes(Node& node) {
  const auto& in = node.input(0).shape;
  const auto& filter = node.input(1).shape;
  const auto& options = node.op.options;
  bool same = options.padding == kSame;
  return {convAxis(in[1], filter[1], options.strideH, options.dilationH, same),
          convAxis(in[2], filter[2], options.strideW, options.dilationW, same)};
}

void conv2dPrepare(Node& node) {
  requireInputs(node, 2, 3);
  auto& in = node.input(0);
  auto& filter = node.input(1);
  auto& out = node.output(0);
  for (auto* t : {&in, &filter, &out}) requireType(*t, kTfLiteFloat32, node, "tensor");
  require(in.shape.size() == 4 && filter.shape.size() == 4, node, "input and filter must have four dimensions");
  require(filter.shape[3] == in.shape[3], node, "filter depth " + std::to_string(filter.shape[3]) + " differs from the input's");
  const auto& options = node.op.options;
  require(options.padding == kSame || options.padding == kValid, node, "unknown padding");
  require(options.strideH > 0 && options.strideW > 0 && options.dilationH > 0 && options.dilationW > 0, node,
          "strides and dilations must be positive");
  require(options.fusedActivation >= kNone && options.fusedActivation <= kTanh, node, "unsupported fused activation");
  if (node.hasInput(2)) {
    auto& bias = node.input(2);
    requireType(bias, kTfLiteFloat32, node, "bias");
    require(bias.elementCount() == static_cast<std::size_t>(filter.shape[0]), node, "bias size differs from the filters");
  }
  auto [rows, columns] = convAxes(node);
  // VALID yields out of 0 or less when the input is shorter than the dilated filter.
  require(rows.out > 0 && columns.out > 0, node, "input " + shapeText(in.shape) + " is smaller than the filter");
  out.shape = {in.shape[0], rows.out, columns.out, filter.shape[0]};
}

void conv2dEval(Node& node) {
  auto& in = node.input(0);
  auto& filter = node.input(1);
  auto& out = node.output(0);
  const float* bias = node.hasInput(2) ? node.input(2).floats() : nullptr;
  auto [rows, columns] = convAxes(node);
  auto filters = static_cast<std::size_t>(filter.shape[0]);
  auto depth = static_cast<std::size_t>(in.shape[3]);
  // Each filter holds taps = height*width*depth values at f*taps + (ky*width + kx)*depth + c.
  auto taps = static_cast<std::size_t>(rows.filter) * static_cast<std::size_t>(columns.filter) * depth;
  // The filter turned to [tap][out] so that the innermost loop runs over contiguous outputs.
  std::vector<float> turned(taps * filters);
  for (std::size_t f = 0; f < filters; ++f) {
    for (std::size_t t = 0; t < taps; ++t) turned[t * filters + f] = filter.floats()[f * taps + t];
  }
  std::vector<float> sums(filters);
  auto inRows = static_cast<std::size_t>(rows.in);
  auto inColumns = static_cast<std::size_t>(columns.in);
  for (std::size_t b = 0; b < static_cast<std::size_t>(in.shape[0]); ++b) {
    for (std::int32_t oy = 0; oy < rows.out; ++oy) {
      for (std::int32_t ox = 0; ox < columns.out; ++ox) {
        // Each output pixel starts from its bias, or 0.
        for (std::size_t f = 0; f < filters; ++f) sums[f] = bias ? bias[f] : 0.0f;
        for (std::int32_t ky = 0; ky < rows.filter; ++ky) {
          // The input row a tap reads: output row 0 with before 1 and dilation 1 reads rows -1, 0
          // and 1, and row -1 is skipped.
          std::int32_t iy = oy * rows.stride - rows.before + ky * rows.dilation;
          if (iy < 0 || iy >= rows.in) continue;  // padding counts as zeros
          for (std::int32_t kx = 0; kx < columns.filter; ++kx) {
            std::int32_t ix = ox * columns.stride - columns.before + kx * columns.dilation;
            if (ix < 0 || ix >= columns.in) continue;
            const float* x = in.floats() + ((b * inRows + static_cast<std::size_t>(iy)) * inColumns + static_cast<std::size_t>(ix)) * depth;
            // The transposed weights of tap (ky, kx), channel 0; channel c of filter f is at
            // c*filters + f from here.
            const float* w = turned.data() + (static_cast<std::size_t>(ky * columns.filter + kx) * depth) * filters;
            for (std::size_t c = 0; c < depth; ++c) {
              for (std::size_t f = 0; f < filters; ++f) sums[f] += w[c * filters + f] * x[c];
            }
          }
        }
        // Output offset in NHWC order: ((b*out rows + oy)*out columns + ox)*filters.
        float* y = out.floats() + ((b * static_cast<std::size_t>(rows.out) + static_cast<std::size_t>(oy)) * static_cast<std::size_t>(columns.out) +
                                   static_cast<std::size_t>(ox)) * filters;
        for (std::size_t f = 0; f < filters; ++f) y[f] = activate(sums[f], node.op.options.fusedActivation);
      }
    }
  }
}

// --- RESHAPE: the shape comes from a constant second input, else from the options.

void reshapePrepare(Node& node) {
  requireInputs(node, 1, 2);
  auto& in = node.input(0);
  auto& out = node.output(0);
  require(out.type == in.type, node, "output type differs from input");
  std::vector<std::int32_t> shape;
  // The shape comes from the second input only when it is present and one-dimensional; otherwise
  // the options must carry a new shape.
  if (node.hasInput(1) && node.input(1).shape.size() == 1) {
    shape = constantInts(node.input(1), node, "shape");
  } else {
    require(node.op.options.hasNewShape, node, "no target shape given");
    shape = node.op.options.newShape;
  }
  // known is the product of the given dims; unknown is the position of the single -1.
  std::size_t known = 1;
  int unknown = -1;
  for (std::size_t d = 0; d < shape.size(); ++d) {
    if (shape[d] == -1) {
      require(unknown < 0, node, "more than one dimension is -1");
      unknown = static_cast<int>(d);
    } else {
      require(shape[d] >= 0, node, "negative target dimension");
      known *= static_cast<std::size_t>(shape[d]);
    }
  }
  std::size_t count = in.elementCount();
  // For 24 elements and [-1,4], known is 4 and the -1 becomes 6. A zero dim beside -1 makes known
  // 0, which is rejected.
  if (unknown >= 0) {
    require(known != 0 && count % known == 0, node, "cannot infer the -1 dimension");
    shape[static_cast<std::size_t>(unknown)] = static_cast<std::int32_t>(count / known);
    known = count;
  }
  require(known == count, node, "target shape " + shapeText(shape) + " does not hold " + std::to_string(count) + " elements");
  out.shape = shape;
}

// Reshape keeps the bytes in order, so eval copies the input's byteSize unchanged.
void copyEval(Node& node) {
  copyBytes(node.output(0).words(), node.input(0).words(), node.input(0).byteSize());
}

// --- LOGISTIC and SOFTMAX (over the last dimension).

void elementwisePrepare(Node& node) {
  requireInputs(node, 1, 1);
  requireType(node.input(0), kTfLiteFloat32, node, "input");
  requireType(node.output(0), kTfLiteFloat32, node, "output");
  // Softmax needs a last dim to normalise over; logistic accepts scalars.
  if (node.op.builtinCode == kSoftmax) require(!node.input(0).shape.empty(), node, "input must have a dimension");
  node.output(0).shape = node.input(0).shape;
}

void logisticEval(Node& node) {
  auto& in = node.input(0);
  auto& out = node.output(0);
  for (std::size_t i = 0; i < in.elementCount(); ++i) out.floats()[i] = 1.0f / (1.0f + std::exp(-in.floats()[i]));
}

void softmaxEval(Node& node) {
  auto& in = node.input(0);
  auto& out = node.output(0);
  auto width = static_cast<std::size_t>(in.shape.back());
  // A last dim of 0 means no elements, and returning here also keeps the row count from dividing
  // by zero.
  if (width == 0) return;
  float beta = node.op.options.beta;
  for (std::size_t row = 0; row < in.elementCount() / width; ++row) {
    const float* x = in.floats() + row * width;
    float* y = out.floats() + row * width;
    // The row maximum is subtracted so that, for positive beta, each exponent is at most 0 and the
    // largest term is exactly 1, keeping the sum at least 1.
    float top = *std::max_element(x, x + width);
    float sum = 0.0f;
    for (std::size_t i = 0; i < width; ++i) sum += (y[i] = std::exp((x[i] - top) * beta));
    for (std::size_t i = 0; i < width; ++i) y[i] /= sum;
  }
}

// Pairs a schema builtin code with its kernel.
struct KernelEntry {
  std::int32_t code;
  Kernel kernel;
};

// Order is irrelevant: findKernel scans every entry and codes are unique.
constexpr KernelEntry kKernels[] = {
    {kEmbeddingLookup, {"EMBEDDING_LOOKUP", embeddingLookupPrepare, embeddingLookupEval}},
    {kFullyConnected, {"FULLY_CONNECTED", fullyConnectedPrepare, fullyConnectedEval}},
    {kLogistic, {"LOGISTIC", elementwisePrepare, logisticEval}},
    {kReshape, {"RESHAPE", reshapePrepare, copyEval}},
    {kSoftmax, {"SOFTMAX", elementwisePrepare, softmaxEval}},
    {kGather, {"GATHER", gatherPrepare, gatherEval}},
    {kMean, {"MEAN", reducePrepare, meanEval}},
    {kCast, {"CAST", castPrepare, castEval}},
    {kSum, {"SUM", reducePrepare, sumEval}},
    {kReduceMax, {"REDUCE_MAX", reducePrepare, maxEval}},
    {kConcatenation, {"CONCATENATION", concatenationPrepare, concatenationEval}},
    {kConv2D, {"CONV_2D", conv2dPrepare, conv2dEval}},
};

}  // namespace

// Returns a pointer into the static table, valid for the whole program, or null when no entry has
// the code.
const Kernel* findKernel(std::int32_t builtinCode) {
  for (const auto& entry : kKernels) {
    if (entry.code == builtinCode) return &entry.kernel;
  }
  return nullptr;
}

}  // namespace tflite_runtime
