#include "cli/progress_line.h"

#include <cmath>

namespace velmoran::cli {
namespace {

// 1234567 -> "1,234,567"
std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string bytesText(std::int64_t bytes) {
    const char* sign = bytes < 0 ? "-" : "";
    double b = std::fabs(double(bytes));
    const char* units[] = {"B", "KB", "MB", "GB", "TB"};
    int u = 0;
    while (b >= 1024 && u < 4) b /= 1024, ++u;
    char text[32];
    std::snprintf(text, sizeof text, u ? "%s%.1f %s" : "%s%.0f %s", sign, b, units[u]);
    return text;
}

std::string durationText(double seconds) {
    const long s = std::lround(seconds);
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    return std::to_string(s / 3600) + " h " + std::to_string(s % 3600 / 60) + " min";
}

}  // namespace

std::string progressText(const ProgressFigures& f) {
    std::string text = grouped(f.done) + " / " + grouped(f.total) + (f.totalKnown ? "" : "+") + " files";
    const double rate = f.seconds > 0 ? double(f.done) / f.seconds : 0;
    char perSecond[32];
    std::snprintf(perSecond, sizeof perSecond, "%.1f", rate);
    text += std::string("   ") + perSecond + " files/s   saved " + bytesText(f.bytesSaved);
    if (f.totalKnown && rate > 0 && f.done < f.total)
        text += "   " + durationText(double(f.total - f.done) / rate) + " left";
    return text;
}

void ProgressLine::update(std::uint64_t done, std::uint64_t total, bool totalKnown, std::int64_t bytesSaved) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!(totalKnown && done >= total) && now - lastDrawn_ < std::chrono::milliseconds(200)) return;
    lastDrawn_ = now;
    ProgressFigures figures{done, total, totalKnown, std::chrono::duration<double>(now - start_).count(), bytesSaved};
    std::string text = progressText(figures);
    const std::size_t width = text.size();
    if (width < drawnWidth_) text += std::string(drawnWidth_ - width, ' ');  // wipe a longer line's end
    drawnWidth_ = width;
    std::fprintf(out_, "\r%s", text.c_str());
    std::fflush(out_);
}

void ProgressLine::end() {
    if (!shown_ || drawnWidth_ == 0) return;
    std::fprintf(out_, "\r%s\r", std::string(drawnWidth_, ' ').c_str());
    std::fflush(out_);
    drawnWidth_ = 0;
}

}  // namespace velmoran::cli
