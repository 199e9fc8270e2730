// The conversion driver: turns a scan and its edit record into a finished positive print by
// chaining the stages in one fixed order and under fixed conditions. It keeps no state; images
// and records come in by value or constant reference, so a caller's scan is never changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "Conversion/FilmAnalysis.h"
#include "Conversion/Geometry.h"
#include "Conversion/LinearImage.h"
#include "Print/PrintImage.h"
#include "Record/ConversionSettings.h"

namespace Converter {

struct Result {
  PrintImage print;
  FilmAnalysis analysis;
  double decodeSeconds;   // wall-clock seconds of decoding, both decodes when there are two
  double processSeconds;  // wall-clock seconds of analyze and process together
};

// The crop an edit prints with, and whether the frame detector found it.
struct FrameCrop {
  NormRect rect;
  bool autoCropped;

  friend bool operator==(const FrameCrop&, const FrameCrop&) = default;
};

// A whole conversion of one scan file: decoded at `scale`, measured on a decode at
// analysisScale when that is smaller (else on the render image itself), processed with crop and
// border. Throws the decoder's DecodeError.
Result convert(const std::filesystem::path& url, const ConversionSettings& settings, double scale,
               double analysisScale);

// The film measurement of a decoded scan (before straightening), with the crop it prints with.
// Under a crop or auto-crop, whenever the film frame can be found, the film is measured inside
// it, even under a user crop, and its base on the clear film beside it when the scan shows some
// that cannot be bare light.
FilmAnalysis analyze(const LinearImage& scan, const ConversionSettings& settings);
// analyze without the record's roll balance: the unbalanced measurement a roll is learned from.
FilmAnalysis analyzeWithoutRollBalance(const LinearImage& scan, const ConversionSettings& settings);

// The record a stored crop is measured under: the crop taken out, auto-crop on. Whenever the frame
// is found under it (the analysis is autoCropped), the measurement of any stored crop of that
// scan is that analysis with the crop put back (withStoredCrop), so one measurement serves every
// crop.
ConversionSettings framingSettings(const ConversionSettings& settings);
FilmAnalysis withStoredCrop(FilmAnalysis framed, const ConversionSettings& settings);

// analyze, and for a stored crop whose frame is found, the framing record's analysis too, made
// by the same measurement.
struct CropMeasurement {
  FilmAnalysis analysis;
  std::optional<FilmAnalysis> framed;
};
CropMeasurement analyzeSharingTheFrame(const LinearImage& scan, const ConversionSettings& settings);

// The crop of a straightened scan: the stored crop, else the detected frame less its margin when
// auto-crop is on, else the whole frame; clamped with a minimum side of 0.02.
FrameCrop frameCrop(const LinearImage& straightened, const ConversionSettings& settings);

// The print of a decoded scan with the given analysis. applyCrop cuts it to analysis.crop (else
// the whole straightened frame); addBorder adds the border or film-holder frame, but only
// together with applyCrop. The scan's pixels are let go as soon as the print is made, so a caller
// that hands over its only copy (std::move) frees them before the finishing stages run.
PrintImage process(LinearImage scan, const FilmAnalysis& analysis,
                   const ConversionSettings& settings, bool applyCrop, bool addBorder);

}  // namespace Converter
