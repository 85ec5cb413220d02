#include "cli/compress_command.h"

#include <QString>

#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/jpeg_saver.h"

namespace velmoran::cli {

const char* const kCompressUsage =
    "  compress IN OUT [--scale 1..10 | --size WxH] [--quality 1..100] [--progressive]\n"
    "             write picture IN as the JPEG file OUT at a new size: its own size divided\n"
    "             by --scale (default 5), or exactly W x H pixels (1..30000 each);\n"
    "             --quality defaults to 50. The bytes equal the main window's save.\n"
    "             --progressive writes progressive scans: the same pixels, often smaller.\n";

namespace {

std::optional<int> parseInt(const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool parseSide(const std::string& text, double& value) {
    return checkCustomSide(QString::fromStdString(text), &value) == CustomSizeCheck::Ok;
}

// "640x480" (or "640X480") into the custom size.
bool parseSize(const std::string& text, SizeRequest& size) {
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    size.custom = true;
    return parseSide(text.substr(0, x), size.width) && parseSide(text.substr(x + 1), size.height);
}

int fail(int status, const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "velmoran-cli compress: %s: %s\n", file.c_str(), reason.c_str());
    return status;
}

}  // namespace

std::optional<CompressRequest> parseCompressArgs(const Args& args, std::string& error) {
    CompressRequest request;
    std::vector<std::string> files;
    bool scaleGiven = false, sizeGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool takesValue = arg == "--scale" || arg == "--size" || arg == "--quality";
        if (takesValue && i + 1 >= args.size()) {
            error = arg + " needs a value";
            return std::nullopt;
        }
        if (arg == "--scale") {
            auto value = parseInt(args[++i]);
            if (!value || *value < kMinScaleDivisor || *value > kMaxScaleDivisor) {
                error = "--scale must be a whole number from 1 to 10, not '" + args[i] + "'";
                return std::nullopt;
            }
            request.size.scaleDivisor = *value;
            scaleGiven = true;
        } else if (arg == "--size") {
            if (!parseSize(args[++i], request.size)) {
                error = "--size must be WxH with whole pixels from 1 to 30000, not '" + args[i] + "'";
                return std::nullopt;
            }
            sizeGiven = true;
        } else if (arg == "--quality") {
            auto value = parseInt(args[++i]);
            if (!value || *value < 1 || *value > 100) {
                error = "--quality must be a whole number from 1 to 100, not '" + args[i] + "'";
                return std::nullopt;
            }
            request.quality = *value;
        } else if (arg == "--progressive") {
            request.progressive = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        } else {
            files.push_back(arg);
        }
    }
    if (sizeGiven && !newSizeFits(newPixelSize(QSizeF(request.size.width, request.size.height), true))) {
        error = "--size " + std::to_string(int(request.size.width)) + "x" + std::to_string(int(request.size.height)) +
                " has more than " + std::to_string(kMaxPicturePixels) + " pixels";
        return std::nullopt;
    }
    if (scaleGiven && sizeGiven) {
        error = "--scale and --size exclude each other";
        return std::nullopt;
    }
    if (files.size() != 2) {
        error = "expected IN and OUT, got " + std::to_string(files.size()) + " file name(s)";
        return std::nullopt;
    }
    request.input = files[0];
    request.output = files[1];
    return request;
}

int runCompress(const Args& args) {
    std::string error;
    const auto request = parseCompressArgs(args, error);
    if (!request) {
        std::fprintf(stderr, "velmoran-cli compress: %s (see velmoran-cli --help)\n", error.c_str());
        return 2;
    }
    PictureLoader loader;
    const NewPicture picture = makeNewPicture(loader, QString::fromStdString(request->input), request->size);
    if (!picture.ok()) return fail(1, request->input, picture.source.reason);
    JpegOptions options;
    options.progressive = request->progressive;
    const codecs::Result written = SavePictureAsJpeg(QString::fromStdString(request->output), request->quality,
                                                     picture.image, picture.size.width(), picture.size.height(),
                                                     options);
    if (!written) return fail(1, request->output, written.message);
    return 0;
}

}  // namespace velmoran::cli
