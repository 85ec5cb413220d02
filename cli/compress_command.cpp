#include "cli/compress_command.h"

#include <QString>

#include <cstdio>
#include <vector>

#include "cli/file_arguments.h"
#include "cli/option_values.h"
#include "jpeg/output_marker.h"
#include "codecs/sink.h"
#include "imaging/picture_jpeg.h"
#include "imaging/picture_metadata.h"
#include "jpeg/quality_for_size.h"
#include "app/mark_settings.h"
#include "app/picture_score.h"
#include "app/preview_decoder.h"

namespace velmoran::cli {

const char* const kCompressUsage =
    "  compress IN OUT [--scale 1..10 | --size WxH | --fit WxH]\n"
    "        [--quality 1..100 | --max-size N | --score S]\n"
    "        [--progressive] [--fast | --trellis] [--keep-metadata]\n"
    "        [--format jpg|webp|avif|jxl|png] [--lossless] [--effort 1..10] [--overwrite-originals]\n"
    "             write picture IN as the file OUT at a new size, as JPEG or the format\n"
    "             --format or OUT's extension names (see below): its own size divided\n"
    "             by --scale (default 5), exactly W x H pixels (1..30000 each), or as large as\n"
    "             fits within W x H keeping its proportions and never enlarged (--fit);\n"
    "             --quality defaults to 50. The bytes equal the main window's save.\n"
    "             --max-size N takes the highest quality whose file has at most N bytes\n"
    "             (N with K or M: kilobytes or megabytes of 1024; --verbose tells the quality).\n"
    "             --score S takes the lowest quality whose file scores at least S\n"
    "             (0..100, SSIMULACRA 2: 90 looks the same at 1:1, 70 is high quality, 50\n"
    "             medium; jpg, webp, avif, jxl, not png or --lossless); --verbose tells\n"
    "             the quality and the file's score.\n"
    "             --progressive writes progressive scans: the same pixels, often smaller.\n"
    "             JPEG coefficients are chosen for bytes against look (trellis: about\n"
    "             17 % smaller at the same look, under 3 x the encoding time; --trellis,\n"
    "             the default); --fast rounds them (the earlier encoder).\n"
    "             --keep-metadata copies a JPEG source's EXIF data (orientation 1, without\n"
    "             its thumbnail) and ICC profile; without it the file carries neither.\n"
    "             --max-size, --fit and --keep-metadata work for every format (PNG, having\n"
    "             no quality, is written only when its file fits).\n"
    "             IN - reads standard input, OUT - writes standard output; OUT may not be\n"
    "             IN (by any path) unless --overwrite-originals, nor a device, FIFO,\n"
    "             socket or folder. -- ends the options.\n";

namespace {

int fail(int status, const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "velmoran-cli compress: %s: %s\n", printable(file).c_str(), printable(reason).c_str());
    return status;
}

// Where --verbose tells the quality: stderr when the picture itself goes to standard output.
std::FILE* verboseOut(const CompressRequest& request) { return request.output == "-" ? stderr : stdout; }

// The file's bytes to OUT: a file written whole or not at all, or standard output.
int write(const CompressRequest& request, const std::uint8_t* data, std::size_t size) {
    const codecs::Result written = request.output == "-" ? writeStandardOutput(data, size)
                                                         : codecs::writeFileAtomically(request.output, data, size);
    if (!written) return fail(1, request.output, written.message);
    return 0;
}

// The score of a file against the picture, for --verbose, the file decoded
// back by its format's library; nothing when it cannot be measured (a side
// under 8 pixels).
std::optional<double> scoreOfFile(encoders::Format format, const std::uint8_t* data, std::size_t size,
                                  const NewPicture& picture) {
    QImage decoded;
    if (format != encoders::Format::Jpeg) {
        decoded = decodePreview(format, data, size);
    } else {
        JpegDecoder decoder;
        if (decoder.decode(data, size, picture.size, decoded) != JpegDecodeStatus::Ok) return std::nullopt;
    }
    return pictureScore(picture.image, picture.size.width(), picture.size.height(), decoded);
}

std::string scoreText(std::optional<double> score) {
    char text[32];
    if (!score) return "score not measured (under 8 x 8 pixels)";
    std::snprintf(text, sizeof text, "score %.1f", *score);
    return text;
}

// Writes the file at the lowest quality whose score reaches the one asked.
int saveAtScore(const CompressRequest& request, const NewPicture& picture, const OutputSettings& settings) {
    PictureEncoder encoder;
    const auto found = qualityForScore(encoder, picture.image, picture.size.width(), picture.size.height(),
                                       *request.minScore, settings);
    if (!found) {
        const bool tooSmall = picture.size.width() < 8 || picture.size.height() < 8;
        return fail(1, request.output,
                    tooSmall ? "a picture under 8 x 8 pixels cannot be scored" : "cannot encode: " + (encoder.error().empty() ? encoder.jpeg().error() : encoder.error()));
    }
    if (!found->reached) {
        char text[160];
        std::snprintf(text, sizeof text, "even quality 100 scores %.1f, less than the %g asked", found->score,
                      *request.minScore);
        return fail(1, request.output, text);
    }
    if (verbose())
        std::fprintf(verboseOut(request), "%s: quality %d, %s, %zu bytes (%d encodes)\n",
                     printable(request.output).c_str(), found->quality, scoreText(found->score).c_str(),
                     found->file.size(), found->encodes);
    return write(request, found->file.data(), found->file.size());
}

// Writes the JPEG file at the quality asked, telling its score.
int saveAtQualityTelling(const CompressRequest& request, const NewPicture& picture, const JpegOptions& options) {
    JpegEncoder encoder;
    if (!EncodePictureAsJpeg(encoder, request.quality, picture.image, picture.size.width(), picture.size.height(),
                             options))
        return fail(1, request.output, encoder.error());
    std::fprintf(verboseOut(request), "%s: quality %d, %s, %zu bytes\n", printable(request.output).c_str(),
                 request.quality, scoreText(scoreOfFile(encoders::Format::Jpeg, encoder.data(), encoder.size(), picture)).c_str(),
                 encoder.size());
    return write(request, encoder.data(), encoder.size());
}

// Writes the file at the highest quality that keeps it within the limit.
int saveWithinSize(const CompressRequest& request, const NewPicture& picture, const OutputSettings& settings) {
    PictureEncoder encoder;
    const auto found = qualityWithinSize(encoder, picture.image, picture.size.width(), picture.size.height(),
                                         *request.maxBytes, settings);
    if (!found) return fail(1, request.output, encoder.error());
    const bool hasQuality = encoders::usesQuality(settings.format) && !settings.lossless;
    if (found->quality == 0)
        return fail(1, request.output,
                    std::string(hasQuality ? "even quality 1 gives " : "the lossless file has ") +
                        std::to_string(found->bytes) + " bytes, more than the " +
                        std::to_string(*request.maxBytes) + " allowed; try a larger --scale or a smaller size");
    std::vector<std::uint8_t> file = found->file;
    if (file.empty()) {
        OutputSettings at = settings;
        at.quality = found->quality;
        if (!encoder.encode(picture.image, picture.size.width(), picture.size.height(), at))
            return fail(1, request.output, encoder.error());
        file.assign(encoder.data(), encoder.data() + encoder.size());
    }
    if (verbose()) {
        const std::string score = ", " + scoreText(scoreOfFile(settings.format, file.data(), file.size(), picture));
        std::fprintf(verboseOut(request), "%s: quality %d, %zu bytes (%d encodes)%s\n",
                     printable(request.output).c_str(), found->quality, found->bytes, found->encodes, score.c_str());
    }
    return write(request, file.data(), file.size());
}

}  // namespace

std::optional<CompressRequest> parseCompressArgs(const Args& args, std::string& error) {
    CompressRequest request;
    std::vector<std::string> files;
    int sizeOptions = 0;
    bool qualityGiven = false, optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg == "--") {
            if (optionsEnded) files.push_back(arg);
            optionsEnded = true;
            continue;
        }
        const bool takesValue = arg == "--scale" || arg == "--size" || arg == "--fit" || arg == "--quality" ||
                                arg == "--max-size" || arg == "--score";
        if (takesValue && i + 1 >= args.size()) {
            error = arg + " needs a value";
            return std::nullopt;
        }
        if (arg == "--scale") {
            if (!intOption(arg, args[++i], kMinScaleDivisor, kMaxScaleDivisor, request.size.scaleDivisor, error))
                return std::nullopt;
            ++sizeOptions;
        } else if (arg == "--size" || arg == "--fit") {
            if (!parseSides(args[++i], request.size.width, request.size.height)) {
                error = arg + " must be WxH with whole pixels from 1 to 30000, not '" + args[i] + "'";
                return std::nullopt;
            }
            request.size.custom = arg == "--size";
            request.size.fit = arg == "--fit";
            ++sizeOptions;
        } else if (arg == "--quality") {
            if (!intOption(arg, args[++i], 1, 100, request.quality, error)) return std::nullopt;
            qualityGiven = true;
        } else if (arg == "--max-size") {
            request.maxBytes = parseByteSize(args[++i]);
            if (!request.maxBytes) {
                error = "--max-size must be a whole number of bytes, or of kilobytes or megabytes with K or M "
                        "(200K, 2M), not '" + args[i] + "'";
                return std::nullopt;
            }
        } else if (arg == "--score") {
            double score = 0;
            if (!scoreOption(arg, args[++i], score, error)) return std::nullopt;
            request.minScore = score;
        } else if (arg == "--progressive") {
            request.progressive = true;
        } else if (arg == "--fast" || arg == "--trellis") {
            request.trellis = arg == "--trellis";
        } else if (arg == "--keep-metadata") {
            request.keepMetadata = true;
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
    if (request.size.custom &&
        !newSizeFits(newPixelSize(QSizeF(request.size.width, request.size.height), true))) {
        error = "--size " + std::to_string(int(request.size.width)) + "x" + std::to_string(int(request.size.height)) +
                " has more than " + std::to_string(kMaxPicturePixels) + " pixels";
        return std::nullopt;
    }
    if (sizeOptions > 1) {
        error = "--scale, --size and --fit exclude each other";
        return std::nullopt;
    }
    if (int(qualityGiven) + int(request.maxBytes.has_value()) + int(request.minScore.has_value()) > 1) {
        error = "--quality, --max-size and --score exclude each other";
        return std::nullopt;
    }
    if (files.size() != 2) {
        error = "expected IN and OUT, got " + std::to_string(files.size()) + " file name(s)";
        return std::nullopt;
    }
    request.input = files[0];
    request.output = files[1];
    request.format = request.choice.format.value_or(
        encoders::formatFromFileName(request.output).value_or(encoders::Format::Jpeg));
    if (!checkOutputChoice(request.format, request.choice, qualityGiven, request.progressive, error))
        return std::nullopt;
    if (request.minScore && !checkScoreChoice(request.format, request.choice, error)) return std::nullopt;
    return request;
}

int runCompress(const Args& args) {
    std::string error;
    const auto request = parseCompressArgs(args, error);
    if (!request) {
        std::fprintf(stderr, "velmoran-cli compress: %s (see velmoran-cli --help)\n", printable(error).c_str());
        return 2;
    }
    StandardInput standardInput;
    if (request->input == "-" && !standardInput.open(error)) return fail(1, "-", error);
    const std::string inputPath = request->input == "-" ? standardInput.path() : request->input;
    if (refusesToReplaceInput("compress", inputPath, request->output, request->overwriteOriginals)) return 2;
    PictureLoader loader;
    const QString input = pathArgument(inputPath);
    SizeRequest size = request->size;
    size.load.keepProfile = request->keepMetadata;  // a kept profile goes with pixels left in it
    size.load.keepAlpha = encoders::takesAlpha(request->format);
    const NewPicture picture = makeNewPicture(loader, input, size);
    if (!picture.ok()) return fail(1, request->input, picture.source.reason);
    JpegOptions options;
    options.progressive = request->progressive;
    options.trellis = request->trellis.value_or(options.trellis);
    if (request->keepMetadata) {
        options.metadata = metadataForCopy(input, picture.size);
        options.metadata.icc = picture.source.iccProfile.toStdString();  // the profile the pixels are in, if any
    }
    options.metadata.comment = outputMarker(markSettings(request->size, request->progressive));
    const OutputSettings settings = outputSettings(request->format, request->choice, request->quality, options);
    if (request->maxBytes) return saveWithinSize(*request, picture, settings);
    if (request->minScore) return saveAtScore(*request, picture, settings);
    if (request->format != encoders::Format::Jpeg) {
        PictureEncoder encoder;
        if (!encoder.encode(picture.image, picture.size.width(), picture.size.height(), settings))
            return fail(1, request->input, encoder.error());
        if (verbose()) {
            const bool lossless = settings.lossless || !encoders::usesQuality(settings.format);
            const std::string coding = lossless ? "lossless" : "quality " + std::to_string(settings.quality);
            std::fprintf(verboseOut(*request), "%s: %s, %s, %zu bytes\n", printable(request->output).c_str(),
                         coding.c_str(),
                         scoreText(scoreOfFile(settings.format, encoder.data(), encoder.size(), picture)).c_str(),
                         encoder.size());
        }
        return write(*request, encoder.data(), encoder.size());
    }
    if (verbose()) return saveAtQualityTelling(*request, picture, options);
    JpegEncoder encoder;
    if (!EncodePictureAsJpeg(encoder, request->quality, picture.image, picture.size.width(), picture.size.height(),
                             options))
        return fail(1, request->output, encoder.error());
    return write(*request, encoder.data(), encoder.size());
}

}  // namespace velmoran::cli
