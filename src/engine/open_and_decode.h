// The one way the engine turns a file into pixels. Failures are one string: a localized message
// ("engine.openFailed", "engine.detectFailed", "engine.decodeFailed", "heic.linux") or, for
// the other HEIC failures, a short plain text.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "imaging/image.h"
#include "imaging/rows.h"

namespace zorva {

// True when the file name's extension is "heic" or "heif" in any ASCII case. The content is not
// looked at: such files always take the HEIC road.
bool is_heic_path(const std::filesystem::path& path);

// Decodes one file, upright by its EXIF orientation; .heic/.heif names go to decode_heic_file.
// The format is told by the content, else by the extension. A feed is handed to decode_image.
Result<imaging::Image> open_and_decode(const std::filesystem::path& path,
                                       imaging::RowFeed* feed = nullptr);

// The HEIC road through libheif: 8-bit RGBA as stored, no orientation applied. Its failure texts
// keep the wording users and the page already know.
Result<imaging::Image> decode_heic_file(const std::filesystem::path& path);

}  // namespace zorva
