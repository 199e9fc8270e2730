// One scan of the session: its identity, its file, its edit record, its thumbnail once made, and
// whether Export All leaves it out. Identified by `id`; no equality of its own.
// `thumbnailFailed` tells a scan whose latest thumbnail render failed (the file cannot be read)
// from one still waiting for its first, so the views show a failure rather than work in progress.
// `unreadable` holds the decoder's words once a render found that the file cannot be read; such a
// scan is no frame to count, measure, crop or export, and its error alert is raised once.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Record/ConversionSettings.h"
#include "Rendering/PreviewImage.h"
#include "Support/Uuid.h"

struct ImageItem {
  Uuid id = Uuid::random();
  std::filesystem::path url;  // absolute and lexically normal
  ConversionSettings settings;
  std::shared_ptr<const PreviewImage> thumbnail;
  bool skipped = false;
  bool thumbnailFailed = false;
  // Why the file cannot be read, until a render of it succeeds.
  std::optional<std::string> unreadable;
  // The error alert about it has been raised; later visits say why in the preview only.
  bool unreadableReported = false;
};
