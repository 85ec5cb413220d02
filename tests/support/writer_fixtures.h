#pragma once
// Small pictures and helpers shared by the BMP, GIF and ICO writer tests.
// Header-only: the writer tests link the Qt-free writers and Qt Gui only.

#include <QByteArray>
#include <QImage>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "codecs/raster.h"
#include "codecs/sink.h"

namespace velmoran::test {

// A raster that owns its pixels (0xRRGGBB, top row first).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    Picture(int w, int h, std::uint32_t fill = 0) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), fill) {}
    std::uint32_t& at(int x, int y) { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    codecs::Raster raster() const { return {pixels.data(), width, height, 0}; }
};

// A red "F" on blue with a green bottom-right corner and a colour from
// `palette` at every other pixel: a flip, a red/blue swap or a shifted row
// shows at once. Colours are taken from `palette` only, so the picture
// survives a palette capture unchanged.
inline Picture asymmetricPicture(int w, int h, const std::vector<std::uint32_t>& palette) {
    Picture p(w, h);
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            std::uint32_t c = (x + y) % 2 ? palette[(seed >> 16) % palette.size()] : 0x0000FF;
            bool stem = x == w / 4 && y >= h / 5;
            bool bars = (y == h / 5 || y == h / 2) && x >= w / 4 && x < 3 * w / 4;
            if (stem || bars) c = 0xFF0000;
            if (x == w - 1 && y == h - 1) c = 0x00FF00;
            p.at(x, y) = c;
        }
    }
    return p;
}

inline QImage decode(const std::vector<std::uint8_t>& bytes, const char* format) {
    return QImage::fromData(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), format);
}

// Checks that `image` shows the picture's pixels, the right-most column of an
// odd width dropped. Returns a description of the first difference.
inline std::string comparePixels(const QImage& image, const Picture& p) {
    const int w = p.width & ~1;
    if (image.isNull()) return "the file did not decode";
    if (image.width() != w || image.height() != p.height)
        return "decoded " + std::to_string(image.width()) + "x" + std::to_string(image.height());
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t got = image.pixel(x, y) & 0xFFFFFF, want = p.at(x, y) & 0xFFFFFF;
            if (got != want)
                return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is " + std::to_string(got) +
                       ", expected " + std::to_string(want);
        }
    return {};
}

// The 216 colours of the 8-bit colour cube, which the 8-bit writers hold exactly.
inline std::vector<std::uint32_t> cubeColours() {
    std::vector<std::uint32_t> colours;
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 51) colours.push_back(std::uint32_t(r << 16 | g << 8 | b));
    return colours;
}

// Folders made by freshDir are removed when the test program ends.
struct ScratchFolders {
    std::vector<std::filesystem::path> made;
    ~ScratchFolders() {
        std::error_code ignored;
        for (const auto& d : made) std::filesystem::remove_all(d, ignored);
    }
};

inline std::filesystem::path freshDir(const std::string& name) {
    static ScratchFolders folders;
    auto d = std::filesystem::temp_directory_path() / ("velmoran_" + name + std::to_string(::getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    folders.made.push_back(d);
    return d;
}

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline std::size_t fileCount(const std::filesystem::path& dir) {
    return std::size_t(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
}

// Runs `write` (returning a codecs::Result) in a child process whose files may
// not grow beyond `limit` bytes, so the write fails half-way. Returns true when
// the write reported a failure.
template <class Write>
bool failsHalfWay(std::size_t limit, Write&& write) {
    pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit rl{rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        ::_exit(write().ok() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace velmoran::test
