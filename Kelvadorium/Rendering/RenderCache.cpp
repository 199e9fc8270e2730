/*
 * Keeps decoded proxy scans, keyed by scan and settings, in a least-recently-used order capped by
 * a count of entries, and film analyses without a cap. Control flows render → analysis → proxy →
 * decodeProxy: analysis may itself take the proxy, so render's own proxy call is then a hit.
 * invalidate and clear drop both maps; the counters only grow.
 */
#include "Rendering/RenderCache.h"

#include <algorithm>
#include <cmath>

#include "Color/SrgbCurve.h"
#include "Conversion/Decoder.h"
#include "Conversion/FlatField.h"
#include "Conversion/Geometry.h"
#include "Conversion/LanczosResampler.h"
#include "Driver/Converter.h"
#include "Model/ScanPath.h"
#include "Rendering/RenderError.h"
#include "Support/ParallelFor.h"

namespace {

// When the size of a scan cannot be read it is decoded at a quarter; a 24-megapixel scan then
// comes out at 1500 × 1000, which for the 320-pixel thumbnails would keep 400 times 24 MB.
// Reduced to the long edge, the proxy costs what a readable scan's would.
LinearImage withinLongEdge(LinearImage image, int64_t longEdge) {
  // E.g. a 1500 × 1000 proxy with a long edge of 320: factor 0.2133, giving 320 × 213; no side
  // goes below 1.
  const int64_t longSide = std::max(image.width(), image.height());
  if (longSide <= longEdge) return image;
  const double factor = static_cast<double>(longEdge) / static_cast<double>(longSide);
  const auto side = [&](int64_t value) {
    return std::max<int64_t>(1, std::llround(static_cast<double>(value) * factor));
  };
  return LanczosResampler::resample(image, side(image.width()), side(image.height()));
}

int64_t bytesOf(const LinearImage& image) {
  // Counts every float value of the image, so the total follows its channel count.
  return static_cast<int64_t>(image.valueCount() * sizeof(float));
}

// The unconverted picture as sRGB-encoded floats: each value first limited to 1, then values
// below 0 become 0, alpha dropped.
PrintImage encodedPicture(const LinearImage& image) {
  PrintImage picture(image.width(), image.height());
  const int64_t width = image.width();
  parallelForRows(image.height(), [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      const float* in = image.row(y);
      float* out = picture.row(y);
      for (int64_t x = 0; x < width; ++x) {
        // Input has four floats per pixel and output three; the fourth input value is skipped.
        for (int c = 0; c < 3; ++c) {
          float v = std::min(in[4 * x + c], 1.0f);
          if (v < 0) v = 0;
          out[3 * x + c] = SrgbCurve::encode(v);
        }
      }
    }
  });
  return picture;
}

}  // namespace

RenderCache::Backend RenderCache::libraryBackend() {
  return {FlatField::decodeCorrected, Decoder::pixelSize};
}

RenderCache::RenderCache(int64_t longEdge, int64_t capacity, Backend backend)
    : longEdge_(longEdge),
      capacity_(std::max<int64_t>(1, capacity)),
      backend_(std::move(backend)) {}

std::optional<double> RenderCache::scaleForReadableSize(const std::filesystem::path& url) const {
  const auto size = backend_.pixelSize(url);
  if (!size) return std::nullopt;
  // Never above 1, so small scans are not enlarged: long edge 320 on a 6000 × 4000 scan gives
  // 0.0533, on a 200 × 100 scan 1.
  const double quotient = static_cast<double>(longEdge_) / std::max(size->first, size->second);
  return quotient < 1 ? quotient : 1;
}

double RenderCache::proxyScale(const std::filesystem::path& url) const {
  return scaleForReadableSize(url).value_or(0.25);
}

LinearImage RenderCache::decodeProxy(const std::filesystem::path& url,
                                     const ConversionSettings& settings) {
  const std::optional<double> scale = scaleForReadableSize(url);
  LinearImage image = backend_.decode(url, settings, scale.value_or(0.25));
  // Counted only on a miss, since hits return before decodeProxy runs.
  ++decodes_;
  // A decode at a readable size may round one pixel past the long edge; resampling it again
  // would cost a second pass for nothing. Only the blind quarter is reduced.
  if (scale) return image;
  return withinLongEdge(std::move(image), longEdge_);
}

LinearImage RenderCache::proxy(const std::filesystem::path& url,
                               const ConversionSettings& settings) {
  const ProxyKey key = ProxyKey::of(url, settings);
  if (const auto hit = proxies_.find(key); hit != proxies_.end()) {
    // A hit moves the key to the back of the order, the most recently used end.
    touch(key);
    return hit->second;
  }
  LinearImage image = decodeProxy(key.url, settings);
  proxies_.insert_or_assign(key, image);
  cachedBytes_ += bytesOf(image);
  order_.push_back(key);
  // The new key sits at the back and the capacity is at least 1, so eviction never drops the entry
  // just inserted.
  evictBeyondCapacity();
  return image;
}

FilmAnalysis RenderCache::analysis(const std::filesystem::path& url,
                                   const ConversionSettings& settings) {
  const AnalysisKey key = AnalysisKey::of(url, settings);
  // Analyses are never evicted by capacity; only invalidate and clear remove them.
  if (const auto hit = analyses_.find(key); hit != analyses_.end()) return hit->second;
  // Where the film frame is found, every stored crop shares the frame's measurement: a crop
  // change keeps it.
  const AnalysisKey framing =
      AnalysisKey::of(url, settings.crop ? Converter::framingSettings(settings) : settings);
  if (settings.crop) {
    // The shared frame measurement is reused only when it found the frame itself (autoCropped);
    // otherwise the scan is measured anew.
    if (const auto hit = analyses_.find(framing); hit != analyses_.end() && hit->second.autoCropped) {
      const FilmAnalysis cropped = Converter::withStoredCrop(hit->second, settings);
      analyses_.insert_or_assign(key, cropped);
      return cropped;
    }
  }
  const LinearImage scan = proxy(url, settings);
  const Converter::CropMeasurement measured = Converter::analyzeSharingTheFrame(scan, settings);
  ++measurements_;
  analyses_.insert_or_assign(key, measured.analysis);
  // try_emplace leaves any framing entry already stored untouched.
  if (measured.framed) analyses_.try_emplace(framing, *measured.framed);
  return measured.analysis;
}

PreviewImage RenderCache::render(const std::filesystem::path& url,
                                 const ConversionSettings& settings, bool crop) {
  const FilmAnalysis measured = analysis(url, settings);
  const LinearImage scan = proxy(url, settings);
  // Without crop the whole straightened scan is shown, whatever crop the analysis holds.
  const NormRect region = crop ? measured.crop : NormRect{0, 0, 1, 1};
  const LinearImage straightened = Geometry::straightenAndCrop(scan, settings.skewDegrees, region);
  auto image = PreviewImage::make(encodedPicture(straightened));
  // A failed encode raises a RenderError rather than returning an empty picture.
  if (!image) throw RenderError::encode();
  return std::move(*image);
}

PrintImage RenderCache::convert(const LinearImage& scan, const FilmAnalysis& analysis,
                                const ConversionSettings& settings, bool applyCrop,
                                bool addBorder) {
  ++conversions_;
  return Converter::process(scan, analysis, settings, applyCrop, addBorder);
}

void RenderCache::touch(const ProxyKey& key) {
  // Linear in the number of cached proxies.
  std::erase(order_, key);
  order_.push_back(key);
}

void RenderCache::forgetProxy(const ProxyKey& key) {
  if (const auto found = proxies_.find(key); found != proxies_.end()) {
    cachedBytes_ -= bytesOf(found->second);
    proxies_.erase(found);
  }
}

void RenderCache::evictBeyondCapacity() {
  while (static_cast<int64_t>(order_.size()) > capacity_) {
    // The front of the order is the least recently used proxy; its bytes leave cachedBytes_ with
    // it.
    forgetProxy(order_.front());
    order_.erase(order_.begin());
  }
}

void RenderCache::invalidate(const std::filesystem::path& url) {
  // Keys hold normalised paths, so the given path is normalised before matching.
  const std::filesystem::path file = ScanPath::normal(url);
  // Each matching key leaves the order and the proxy map together, keeping the two in step.
  std::erase_if(order_, [&](const ProxyKey& key) {
    if (key.url != file) return false;
    forgetProxy(key);
    return true;
  });
  std::erase_if(analyses_, [&](const auto& entry) { return entry.first.proxy.url == file; });
}

void RenderCache::clear() {
  proxies_.clear();
  order_.clear();
  analyses_.clear();
  // The decode, measurement and conversion counts are not reset.
  cachedBytes_ = 0;
}

RenderCache::Counts RenderCache::counts() const {
  return {decodes_.load(), measurements_.load(), conversions_.load(), cachedBytes_.load()};
}
