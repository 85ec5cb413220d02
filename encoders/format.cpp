#include "encoders/format.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace velmoran::encoders {
namespace {

struct Row {
    Format format;
    const char* name;
    const char* title;
    const char* extensions;  // every extension taken for it, separated by spaces
    bool alpha;
    bool losslessMode;
    bool quality;
    int effort;  // default: fast enough for a live preview
};

constexpr Row kRows[] = {
    {Format::Jpeg, "jpg", "JPEG", "jpg jpeg jpe jfif", false, false, true, 0},
    {Format::Webp, "webp", "WebP", "webp", true, true, true, 7},
    {Format::Avif, "avif", "AVIF", "avif", true, false, true, 2},
    {Format::Jxl, "jxl", "JPEG XL", "jxl", true, true, true, 3},
    {Format::Png, "png", "PNG", "png", true, false, false, 6},
};

const Row& rowOf(Format f) { return kRows[int(f)]; }

std::string lower(std::string_view text) {
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool listed(const char* extensions, const std::string& word) {
    const std::string padded = std::string(" ") + extensions + " ";
    return !word.empty() && padded.find(" " + word + " ") != std::string::npos;
}

}  // namespace

const char* formatName(Format f) { return rowOf(f).name; }
const char* formatTitle(Format f) { return rowOf(f).title; }
bool takesAlpha(Format f) { return rowOf(f).alpha; }
bool hasLosslessMode(Format f) { return rowOf(f).losslessMode; }
bool usesQuality(Format f) { return rowOf(f).quality; }
int defaultEffort(Format f) { return rowOf(f).effort; }

std::optional<Format> formatFromName(std::string_view name) {
    const std::string word = lower(name);
    for (const Row& r : kRows)
        if (listed(r.extensions, word)) return r.format;
    return std::nullopt;
}

std::optional<Format> formatFromFileName(std::string_view fileName) {
    const auto slash = fileName.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const auto dot = base.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return formatFromName(base.substr(dot + 1));
}

}  // namespace velmoran::encoders
