#include "cli/convert_command.h"

#include <QString>

#include <cctype>
#include <cstdio>
#include <vector>

#include "cli/file_arguments.h"
#include "cli/option_values.h"
#include "codecs/bmp_writer.h"
#include "codecs/gif_writer.h"
#include "codecs/ico_writer.h"
#include "codecs/jpeg_writer.h"
#include "app/picture_encoder.h"
#include "codecs/sink.h"
#include "imaging/picture_loader.h"

namespace velmoran::cli {

const char* const kConvertUsage =
    "  convert IN OUT --format bmp|ico|gif|jpg|webp|avif|jxl|png [--depth N] [--quality Q]\n"
    "        [--opaque] [--lossless] [--effort 1..10] [--overwrite-originals]\n"
    "             write picture IN (BMP, PNG, JPEG, GIF, ICO, ...) as OUT at its own size:\n"
    "               bmp  --depth 24|8|4 (default 24)\n"
    "               ico  32 x 32 pictures only; --depth 24|8|4 (default 24); white is\n"
    "                    transparent unless --opaque\n"
    "               gif  --depth 8 (256 colours, default) or 2 (4 greys)\n"
    "               jpg  --depth 24 (colour, default) or 8 (grey); --quality 20..100 (default 85)\n"
    "               webp, avif, jxl  --quality 1..100 (default 85) as for compress; webp and\n"
    "                    jxl take --lossless; --effort as for compress\n"
    "               png  lossless; --effort as for compress\n"
    "             OUT is written whole or not at all; an existing OUT survives any failure.\n"
    "             IN - reads standard input, OUT - writes standard output (--format needed);\n"
    "             OUT may not be IN (by any path) unless --overwrite-originals, nor a device,\n"
    "             FIFO, socket or folder. -- ends the options.\n";

namespace {

using codecs::Raster;
using codecs::Result;

int defaultDepth(const std::string& format) { return format == "gif" ? 8 : 24; }

// The formats written through encoders/.
bool isModern(const std::string& format) {
    return format == "webp" || format == "avif" || format == "jxl" || format == "png";
}

bool depthAllowed(const std::string& format, int depth) {
    if (isModern(format)) return depth == 24;
    if (format == "gif") return depth == 8 || depth == 2;
    if (format == "jpg") return depth == 24 || depth == 8;
    return depth == 24 || depth == 8 || depth == 4;
}

std::string formatFromName(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "jpeg") ext = "jpg";
    return ext == "bmp" || ext == "ico" || ext == "gif" || ext == "jpg" || isModern(ext) ? ext : std::string();
}

// Today's formats are made in memory by their libraries, then written whole
// to the file or to standard output.
Result writeModern(const ConvertRequest& request, const QImage& image) {
    const encoders::Format format = *encoders::formatFromName(request.format);
    PictureEncoder encoder;
    if (!encoder.encode(image, image.width(), image.height(), outputSettings(format, request.choice, request.quality, {})))
        return Result::failure(codecs::Status::InvalidArgument, encoder.error());
    if (request.output == "-") return writeStandardOutput(encoder.data(), encoder.size());
    return codecs::writeFileAtomically(request.output, encoder.data(), encoder.size());
}

// The picture in the requested format to `out`, or to the file `path`
// (whole or not at all).
template <class Out>
Result write(const ConvertRequest& request, const Raster& raster, Out&& out) {
    if (request.format == "bmp") return codecs::SaveAsBmp(raster, codecs::BmpOptions{request.depth}, out);
    if (request.format == "gif") return codecs::SaveAsGif(raster, codecs::GifOptions{request.depth}, out);
    if (request.format == "ico") return codecs::SaveAsIco(raster, codecs::IcoOptions{request.depth, !request.opaque}, out);
    return codecs::SaveAsJpeg(raster, codecs::JpegOptions{request.quality, request.depth == 8}, out);
}

// Standard output gets the whole file or nothing: it is made in memory first.
Result writeOut(const ConvertRequest& request, const Raster& raster) {
    if (request.output != "-") return write(request, raster, request.output);
    codecs::MemorySink memory;
    if (Result made = write(request, raster, static_cast<codecs::Sink&>(memory)); !made) return made;
    return writeStandardOutput(memory.bytes.data(), memory.bytes.size());
}

int fail(int status, const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "velmoran-cli convert: %s: %s\n", printable(file).c_str(), printable(reason).c_str());
    return status;
}

}  // namespace

std::optional<ConvertRequest> parseConvertArgs(const Args& args, std::string& error) {
    ConvertRequest request;
    std::vector<std::string> files;
    bool depthGiven = false, qualityGiven = false, optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg == "--") {
            if (optionsEnded) files.push_back(arg);
            optionsEnded = true;
            continue;
        }
        const bool takesValue = arg == "--format" || arg == "--depth" || arg == "--quality";
        if (takesValue && i + 1 >= args.size()) {
            error = arg + " needs a value";
            return std::nullopt;
        }
        if (arg == "--format") {
            request.format = args[++i];
            if (request.format == "jpeg") request.format = "jpg";
        } else if (arg == "--depth" || arg == "--quality") {
            const std::string& text = args[++i];
            auto value = parseInt(text);
            if (!value) {
                error = arg + " must be a whole number, not '" + text + "'";
                return std::nullopt;
            }
            (arg == "--depth" ? request.depth : request.quality) = *value;
            (arg == "--depth" ? depthGiven : qualityGiven) = true;
        } else if (arg == "--opaque") {
            request.opaque = true;
        } else if (arg == "--overwrite-originals") {
            request.overwriteOriginals = true;
        } else if (takeOutputOption(args, i, request.choice, error)) {
            if (!error.empty()) return std::nullopt;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) {
        error = "expected IN and OUT, got " + std::to_string(files.size()) + " file name(s)";
        return std::nullopt;
    }
    request.input = files[0];
    request.output = files[1];
    if (request.format.empty()) request.format = formatFromName(request.output);
    if (request.format != "bmp" && request.format != "ico" && request.format != "gif" && request.format != "jpg" &&
        !isModern(request.format)) {
        error = request.format.empty() ? "--format bmp|ico|gif|jpg|webp|avif|jxl|png is needed"
                                       : "unknown format '" + request.format +
                                             "' (bmp, ico, gif, jpg, webp, avif, jxl or png)";
        return std::nullopt;
    }
    if (!depthGiven) request.depth = defaultDepth(request.format);
    if (!depthAllowed(request.format, request.depth)) {
        error = "--depth " + std::to_string(request.depth) + " does not apply to " + request.format;
        return std::nullopt;
    }
    if (isModern(request.format)) {
        if (!checkOutputChoice(*encoders::formatFromName(request.format), request.choice, qualityGiven, false, error))
            return std::nullopt;
        if (qualityGiven && (request.quality < 1 || request.quality > 100)) {
            error = "--quality must be a whole number from 1 to 100, not '" + std::to_string(request.quality) + "'";
            return std::nullopt;
        }
    } else if (request.choice.lossless || request.choice.effort) {
        error = "--lossless and --effort apply to webp, avif, jxl and png";
        return std::nullopt;
    } else if (qualityGiven && request.format != "jpg") {
        error = "--quality applies to jpg, webp, avif and jxl only";
        return std::nullopt;
    }
    if (request.opaque && request.format != "ico") {
        error = "--opaque applies to ico only";
        return std::nullopt;
    }
    return request;
}

int runConvert(const Args& args) {
    std::string error;
    const auto request = parseConvertArgs(args, error);
    if (!request) {
        std::fprintf(stderr, "velmoran-cli convert: %s (see velmoran-cli --help)\n", printable(error).c_str());
        return 2;
    }
    StandardInput standardInput;
    if (request->input == "-" && !standardInput.open(error)) return fail(1, "-", error);
    const std::string inputPath = request->input == "-" ? standardInput.path() : request->input;
    if (refusesToReplaceInput("convert", inputPath, request->output, request->overwriteOriginals)) return 2;
    LoadOptions load;
    load.keepAlpha = isModern(request->format) && encoders::takesAlpha(*encoders::formatFromName(request->format));
    const LoadedPicture picture = LoadPicture(pathArgument(inputPath), {}, load);
    if (!picture.ok()) return fail(1, request->input, picture.reason);

    const QImage& image = picture.image;  // RGB32 (ARGB32 for a transparent picture kept as such)
    if (isModern(request->format)) {
        if (Result written = writeModern(*request, image); !written) return fail(1, request->output, written.message);
        return 0;
    }
    const Raster raster{reinterpret_cast<const std::uint32_t*>(image.constBits()), image.width(), image.height(),
                        image.bytesPerLine() / 4};
    if (Result written = writeOut(*request, raster); !written) return fail(1, request->output, written.message);
    return 0;
}

}  // namespace velmoran::cli
