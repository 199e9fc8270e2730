/*
 * Loads the dust model's file and checks that OpenCV can run it on a uniform 64 × 64 plane. When
 * asked, it also reads the convolution weights for the own layers and keeps them only if they
 * reproduce OpenCV's output on a synthetic plane. Networks and workspaces are pooled in Networks
 * under one mutex: each pass borrows one and returns it afterwards. loadModel caches the process's
 * model behind a static lock. predictWith cuts the luminance plane into tiles with margins, runs
 * each tile's input, sized by paddedSide, and copies back only the tile's own pixels.
 */
#include "Dust/DustModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/dnn/all_layers.hpp>
#include <system_error>

#include "Dust/DustModelTiles.h"
#include "Dust/DustNet.h"
#include "Resources/ResourceBundle.h"
#include "Support/LargePages.h"
#include "Support/ParallelFor.h"

namespace fs = std::filesystem;

namespace DustModel {

// The model file's bytes and the networks built from them that no thread is using; the weights
// when the library's own layers run the model, and their feature maps no thread is using.
struct Model::Networks {
  // New networks are parsed from these bytes whenever the idle pool is empty, so they are kept for
  // the model's whole life.
  std::vector<uchar> bytes;
  std::mutex lock;
  std::vector<std::unique_ptr<cv::dnn::Net>> idle;
  // Set only after matchesModel passes; run takes the own-layer path exactly when this holds a
  // value.
  std::optional<DustNet::Weights> weights;
  std::vector<std::unique_ptr<DustNet::Workspace>> idleWork;

  // An empty Workspace when none is idle; its maps get their sizes from reshape during the first
  // pass.
  std::unique_ptr<DustNet::Workspace> takeWork() {
    std::lock_guard guard(lock);
    if (idleWork.empty()) return std::make_unique<DustNet::Workspace>();
    auto work = std::move(idleWork.back());
    idleWork.pop_back();
    return work;
  }

  void giveBack(std::unique_ptr<DustNet::Workspace> work) {
    std::lock_guard guard(lock);
    idleWork.push_back(std::move(work));
  }

  // A network for the calling thread: an idle one, or a new one built from the bytes.
  std::unique_ptr<cv::dnn::Net> take() {
    {
      std::lock_guard guard(lock);
      if (!idle.empty()) {
        auto net = std::move(idle.back());
        idle.pop_back();
        return net;
      }
    }
    // Parsing happens outside the lock so other threads are not held up; a parse failure throws
    // and is caught by runOpenCv.
    auto net = std::make_unique<cv::dnn::Net>(cv::dnn::readNetFromONNX(bytes));
    net->setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net->setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    return net;
  }

  // runOpenCv returns a network only after a pass that gave a valid plane, so a failing network is
  // dropped rather than reused.
  void giveBack(std::unique_ptr<cv::dnn::Net> net) {
    std::lock_guard guard(lock);
    idle.push_back(std::move(net));
  }
};

namespace {

// The library does not log: OpenCV's importer would print its complaints about a bad model.
void silenceOpenCv() {
  static std::once_flag once;
  std::call_once(once,
                 [] { cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT); });
}

std::optional<std::vector<uchar>> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses keep this a variable definition rather than a function declaration.
  std::vector<uchar> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An empty file counts as unreadable, like a read error.
  if (in.bad() || bytes.empty()) return std::nullopt;
  return bytes;
}

// The output plane of a forward pass when it has the input's shape.
std::optional<std::vector<float>> planeOf(const cv::Mat& output, int64_t rows, int64_t columns) {
  // Any shape other than [1, 1, rows, columns] means the model is not the expected one.
  if (output.dims != 4 || output.size[0] != 1 || output.size[1] != 1 || output.size[2] != rows ||
      output.size[3] != columns)
    return std::nullopt;
  cv::Mat values = output;
  if (values.depth() != CV_32F) output.convertTo(values, CV_32F);
  // Cloning makes the data contiguous, so the pointer range below covers exactly rows · columns
  // floats.
  if (!values.isContinuous()) values = values.clone();
  const auto* first = values.ptr<float>();
  return std::vector<float>(first, first + rows * columns);
}

// The network's convolutions for the library's own layers: each of stride 1, undilated, padded
// by half its side, in a network of four poolings, upsamplings and joins, ReLUs after all but the
// last convolution, and a sigmoid. Nothing for any other network.
std::optional<DustNet::Weights> ownWeights(cv::dnn::Net& net) {
  DustNet::Weights weights;
  // The non-convolution layers are only counted here, then checked against the fixed architecture
  // after the loop.
  int poolings = 0, resizes = 0, joins = 0, relus = 0, sigmoids = 0;
  const auto all = [](const std::vector<size_t>& values, size_t expected) {
    return std::all_of(values.begin(), values.end(), [&](size_t v) { return v == expected; });
  };
  for (const auto& name : net.getLayerNames()) {
    const auto layer = net.getLayer(net.getLayerId(name));
    poolings += layer->type == "Pooling";
    resizes += layer->type == "Resize";
    joins += layer->type == "Concat";
    relus += layer->type == "ReLU";
    sigmoids += layer->type == "Sigmoid";
    if (layer->type != "Convolution") continue;
    const auto* conv = dynamic_cast<const cv::dnn::BaseConvolutionLayer*>(layer.get());
    // A convolution must carry exactly a weight blob and a bias blob; one without a bias is
    // refused.
    if (!conv || layer->blobs.size() != 2) return std::nullopt;
    const cv::Mat& w = layer->blobs[0];
    const cv::Mat& b = layer->blobs[1];
    // w is [outputs, inputs, side, side], so the kernel must be square, with one bias per output.
    if (w.dims != 4 || w.type() != CV_32F || b.type() != CV_32F || !w.isContinuous() ||
        !b.isContinuous() || w.size[2] != w.size[3] || b.total() != size_t(w.size[0]))
      return std::nullopt;
    const auto side = static_cast<size_t>(w.size[2]);
    // Padding of side / 2 (1 for a 3 × 3 kernel, 0 for 1 × 1) keeps each convolution's output the
    // size of its input, which the own layers assume.
    if (conv->kernel_size.size() != 2 || !all(conv->kernel_size, side) || !all(conv->strides, 1) ||
        !all(conv->dilations, 1) || !all(conv->pads_begin, side / 2) ||
        !all(conv->pads_end, side / 2))
      return std::nullopt;
    weights.convolutions.push_back(
        {w.size[0], w.size[1], w.size[2],
         std::vector<float>(w.ptr<float>(), w.ptr<float>() + w.total()),
         std::vector<float>(b.ptr<float>(), b.ptr<float>() + b.total())});
  }
  // Every convolution except the last is followed by a ReLU, since the last feeds the sigmoid;
  // fits then checks the count of eighteen and the channel chain.
  if (poolings != 4 || resizes != 4 || joins != 4 || sigmoids != 1 ||
      relus != static_cast<int>(weights.convolutions.size()) - 1 || !DustNet::fits(weights))
    return std::nullopt;
  return weights;
}

// A plane with soft shading, a few dark dots and a line, on which the own layers must give
// OpenCV's probabilities.
std::vector<float> testPlane(int64_t rows, int64_t columns) {
  std::vector<float> plane(static_cast<size_t>(rows * columns));
  for (int64_t y = 0; y < rows; ++y)
    for (int64_t x = 0; x < columns; ++x) {
      // Shading between 0.2 and 0.8.
      float v = 0.5f + 0.3f * std::sin(0.11f * float(x)) * std::cos(0.07f * float(y));
      // Two small dark dots, of radius under 3 around (30, 40) and about 2.2 around (90, 20).
      if ((x - 30) * (x - 30) + (y - 40) * (y - 40) < 9 ||
          (x - 90) * (x - 90) + (y - 20) * (y - 20) < 5)
        v = 0.05f;
      // The bright line x = y + 10, one pixel wide, because |x − y − 10| < 1 holds only at zero
      // for integers.
      if (std::abs(x - y - 10) < 1) v = 0.95f;
      plane[y * columns + x] = v;
    }
  return plane;
}

// Whether the own layers give the model's probabilities on the test plane, within 1e-4.
bool matchesModel(const DustNet::Weights& weights, const Model& model) {
  // Both sides are multiples of 16, as DustNet::run needs.
  constexpr int64_t rows = 96, columns = 128;
  const auto plane = testPlane(rows, columns);
  // This still runs on OpenCV, because the weights are not set on the model yet.
  const auto expected = model.run(plane, rows, columns);
  if (!expected) return false;
  DustNet::Workspace work;
  const auto own = DustNet::run(weights, work, plane, rows, columns);
  float worst = 0;
  for (size_t i = 0; i < own.size(); ++i)
    worst = std::max(worst, std::abs(own[i] - (*expected)[i]));
  return worst <= 1e-4f;
}

bool fileExists(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::optional<fs::path> userDataFolder() {
  // A relative XDG_DATA_HOME is ignored, as if it were unset.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute())
    return fs::path(xdg);
  if (const char* home = std::getenv("HOME"); home && *home)
    return fs::path(home) / ".local" / "share";
  return std::nullopt;
}

}  // namespace

Model::Model(std::unique_ptr<Networks> networks) : networks_(std::move(networks)) {}
Model::~Model() = default;

std::shared_ptr<Model> Model::fromFile(const fs::path& path, Layers layers) {
  silenceOpenCv();
  auto bytes = readBytes(path);
  if (!bytes) return nullptr;
  auto networks = std::make_unique<Networks>();
  networks->bytes = std::move(*bytes);
  // Plain new is needed because the constructor is private.
  std::shared_ptr<Model> model(new Model(std::move(networks)));
  constexpr int64_t side = 64;
  // The probe pass: a file that does not parse, or whose output has the wrong shape, gives no
  // model at all.
  if (!model->runOpenCv(std::vector<float>(side * side, 0.5f), side, side)) return nullptr;
  if (layers == Layers::own) {
    std::optional<DustNet::Weights> weights;
    try {
      // Read from a network that has not run: OpenCV may fold layers into the weights it runs.
      cv::dnn::Net net = cv::dnn::readNetFromONNX(model->networks_->bytes);
      weights = ownWeights(net);
    } catch (const cv::Exception&) {
    }
    // Until the weights are set the model runs on OpenCV.
    if (weights && matchesModel(*weights, *model)) model->networks_->weights = std::move(weights);
  }
  return model;
}

bool Model::runsOwnLayers() const { return networks_->weights.has_value(); }

std::optional<std::vector<float>> Model::run(const std::vector<float>& plane, int64_t rows,
                                             int64_t columns) const {
  // These checks hold for both paths; the multiple-of-16 rule below applies only to the own
  // layers.
  if (rows <= 0 || columns <= 0 || plane.size() != static_cast<size_t>(rows * columns))
    return std::nullopt;
  if (!networks_->weights) return runOpenCv(plane, rows, columns);
  if (rows % 16 != 0 || columns % 16 != 0) return std::nullopt;
  try {
    // If DustNet::run throws bad_alloc, the workspace is destroyed instead of being returned to
    // the pool.
    auto work = networks_->takeWork();
    auto result = DustNet::run(*networks_->weights, *work, plane, rows, columns);
    networks_->giveBack(std::move(work));
    return result;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<std::vector<float>> Model::runOpenCv(const std::vector<float>& plane, int64_t rows,
                                                   int64_t columns) const {
  if (rows <= 0 || columns <= 0 || plane.size() != static_cast<size_t>(rows * columns))
    return std::nullopt;
  try {
    auto net = networks_->take();
    const int shape[4] = {1, 1, static_cast<int>(rows), static_cast<int>(columns)};
    // OpenCV takes the buffer without copying and only reads it.
    cv::Mat input(4, shape, CV_32F, const_cast<float*>(plane.data()));
    net->setInput(input, "image");
    auto result = planeOf(net->forward("prob"), rows, columns);
    // Clearing the input means an idle network keeps no pointer to the caller's plane, which may
    // be freed after this call.
    net->setInput(cv::Mat(), "image");
    if (result) networks_->giveBack(std::move(net));
    return result;
  } catch (const cv::Exception&) {
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<fs::path> modelURL() {
  // The named file wins only when it is a regular file; otherwise the search falls through to the
  // next place.
  if (const char* named = std::getenv("KV_DUSTMODEL"); named && *named && fileExists(named))
    return fs::path(named);
  if (auto data = userDataFolder()) {
    fs::path user = *data / "Kelvadorium" / "Models" / "DustNet.onnx";
    if (fileExists(user)) return user;
  }
  return ResourceBundle::resource("DustNet", "onnx", "Models");
}

std::shared_ptr<Model> loadModel() {
  static std::mutex lock;
  static std::shared_ptr<Model> loaded;
  static bool tried = false;
  std::lock_guard guard(lock);
  // The tried flag makes a failed load final: later calls return null without searching again.
  if (loaded || tried) return loaded;
  tried = true;
  if (auto url = modelURL()) loaded = Model::fromFile(*url);
  return loaded;
}

bool isAvailable() { return loadModel() != nullptr; }

std::vector<float> inputLuminance(int64_t width, int64_t height, const std::vector<float>& rgb) {
  // Arguments that do not describe the buffer give an empty result.
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width * height * 3)) return {};
  std::vector<float> luma(static_cast<size_t>(width * height));
  parallelForRows(height, [&](int64_t begin, int64_t end) {
    // Rows begin … end map to flat pixel indices begin · width … end · width.
    for (int64_t i = begin * width; i < end * width; ++i) {
      const float* p = rgb.data() + i * 3;
      const float v = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
      // A NaN fails both comparisons and gives 0. For example, (1.2, 1.2, 1.2) weighs 1.2 and is
      // limited to 1.
      luma[i] = v > 1 ? 1.0f : (v > 0 ? v : 0.0f);
    }
  });
  return luma;
}

std::optional<std::vector<float>> predict(const std::vector<float>& luma, int64_t width,
                                          int64_t height, int64_t tile, int64_t margin) {
  auto model = loadModel();
  if (!model) return std::nullopt;
  return predictWith(*model, luma, width, height, tile, margin);
}

std::optional<std::vector<float>> predictWith(const Model& model, const std::vector<float>& luma,
                                              int64_t width, int64_t height, int64_t tile,
                                              int64_t margin) {
  // A zero width or height passes: the loops never run and an empty plane comes back.
  if (width < 0 || height < 0 || tile <= 0 || margin < 0 ||
      luma.size() != static_cast<size_t>(width * height))
    return std::nullopt;
  std::vector<float> out = LargePages::fresh<float>(luma.size());
  for (int64_t y0 = 0; y0 < height; y0 += tile) {
    for (int64_t x0 = 0; x0 < width; x0 += tile) {
      // Example: tile 512, margin 32, width 1200. The tile at x0 = 1024 reads xs = 992 to xe =
      // 1200 (208 columns) and keeps innerColumns = min(512, 176) = 176.
      const int64_t ys = std::max<int64_t>(y0 - margin, 0);
      const int64_t ye = std::min(y0 + tile + margin, height);
      const int64_t xs = std::max<int64_t>(x0 - margin, 0);
      const int64_t xe = std::min(x0 + tile + margin, width);
      const int64_t rows = paddedSide(ye - ys);
      const int64_t columns = paddedSide(xe - xs);
      auto prob = model.run(tileInput(luma, width, xs, ys, xe - xs, ye - ys), rows, columns);
      // One failed tile discards the whole prediction.
      if (!prob) return std::nullopt;
      const int64_t innerRows = std::min(tile, height - y0);
      const int64_t innerColumns = std::min(tile, width - x0);
      for (int64_t j = 0; j < innerRows; ++j) {
        // The tile's own pixels start y0 − ys rows and x0 − xs columns into the padded output.
        // That offset is the margin inside the image and 0 at the image's top and left edges.
        const float* from = prob->data() + (y0 - ys + j) * columns + (x0 - xs);
        std::copy(from, from + innerColumns, out.begin() + (y0 + j) * width + x0);
      }
    }
  }
  return out;
}

}  // namespace DustModel
