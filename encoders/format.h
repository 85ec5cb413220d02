#pragma once
// The output formats: their names on the command line, their file name
// extensions, and what each can do.

#include <optional>
#include <string>
#include <string_view>

namespace velmoran::encoders {

enum class Format { Jpeg, Webp, Avif, Jxl, Png };

inline constexpr Format kFormats[] = {Format::Jpeg, Format::Webp, Format::Avif, Format::Jxl, Format::Png};

// "jpg", "webp", "avif", "jxl", "png": the command line's name, also the extension written.
const char* formatName(Format f);
// For the user: "JPEG", "WebP", "AVIF", "JPEG XL", "PNG".
const char* formatTitle(Format f);

// A command-line name ("jpg", "jpeg", "webp", ...; letter case ignored).
std::optional<Format> formatFromName(std::string_view name);
// The format a file name's extension asks for ("photo.WebP"); none for an
// unknown or missing extension.
std::optional<Format> formatFromFileName(std::string_view fileName);

bool takesAlpha(Format f);          // alpha kept; JPEG is flattened on white
bool hasLosslessMode(Format f);     // --lossless means something (WebP, JPEG XL; PNG is always lossless)
bool usesQuality(Format f);         // false for PNG, which is always lossless
// The effort an encoder takes when none is asked for: fast enough for a live preview.
int defaultEffort(Format f);

}  // namespace velmoran::encoders
