// The output encoders alone, in this process, on a picture read once: the
// time from the loaded picture to the file's bytes in memory, as `compress`
// makes them (the pixels packed for the library, its import, the encode and
// the mark's metadata). bench/run_encoders.sh sets these times beside the
// encode times the libraries' own tools report for the same file and settings.
//
// Usage: encoders_bench PICTURE [runs]
// Prints one line a case: "<format> <settings> <best ms> <median ms> <bytes>",
// wall-clock times of `runs` encodes each.

#include <QGuiApplication>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/picture_encoder.h"
#include "encoders/encode.h"
#include "imaging/picture_loader.h"
#include "jpeg/output_marker.h"

namespace {

using namespace velmoran;

struct Case {
    const char* name;
    encoders::Format format;
    bool lossless;
};

constexpr Case kCases[] = {
    {"webp q75", encoders::Format::Webp, false},
    {"webp lossless", encoders::Format::Webp, true},
    {"avif q75", encoders::Format::Avif, false},
    {"jxl q75", encoders::Format::Jxl, false},
};

double millisecondsOf(PictureEncoder& encoder, const QImage& picture, const OutputSettings& settings) {
    const auto start = std::chrono::steady_clock::now();
    if (!encoder.encode(picture, picture.width(), picture.height(), settings)) {
        std::fprintf(stderr, "encoders_bench: %s\n", encoder.error().c_str());
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: encoders_bench PICTURE [runs]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    LoadOptions load;
    load.keepAlpha = true;  // as compress reads for a format that holds transparency
    const LoadedPicture loaded = LoadPicture(QString::fromLocal8Bit(argv[1]), {}, load);
    if (!loaded.ok()) {
        std::fprintf(stderr, "encoders_bench: cannot read %s\n", argv[1]);
        return 1;
    }
    for (const Case& c : kCases) {
        OutputSettings settings;
        settings.format = c.format;
        settings.quality = 75;
        settings.lossless = c.lossless;
        settings.jpeg.metadata.comment = outputMarker("size=" + std::to_string(loaded.image.width()) + "x" +
                                                      std::to_string(loaded.image.height()));
        PictureEncoder encoder;
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) times.push_back(millisecondsOf(encoder, loaded.image, settings));
        std::sort(times.begin(), times.end());
        std::printf("%s %.1f %.1f %zu\n", c.name, times.front(), times[times.size() / 2], encoder.size());
        std::fflush(stdout);
    }
    return 0;
}
