#include "cli/output_options.h"

#include "cli/option_values.h"

namespace velmoran::cli {

const char* const kOutputFormatsUsage =
    "  Output formats of compress and batch (--format F; compress without it goes by OUT's\n"
    "  extension, batch writes jpg):\n"
    "    jpg   JPEG (libjpeg-turbo): --quality is the JPEG quality itself\n"
    "    webp  WebP (libwebp): --quality is cwebp's -q, the same number; --lossless codes\n"
    "          every pixel exactly\n"
    "    avif  AVIF (libavif, AV1 by aom): 8-bit 4:2:0; --quality Q gives quantizer\n"
    "          (100 - Q) * 63 / 100, rounded, for colour and alpha (avifenc --min/--max)\n"
    "    jxl   JPEG XL (libjxl): --quality Q from 30 up gives distance 0.1 + (100 - Q) * 0.09,\n"
    "          below 30 6.4 + 2.5^((30 - Q) / 5) / 6.25 (cjxl's -q); --lossless codes every\n"
    "          pixel exactly\n"
    "    png   PNG (libpng): always lossless, takes no --quality\n"
    "  --effort 1..10 trades time for size (1 fastest): webp method 0,1,1,2,3,3,4,5,5,6\n"
    "  (lossless: cwebp -z EFFORT-1), avif speed 10,9,...,2,0, jxl effort 1..9, png zlib\n"
    "  level 1..9. Defaults: webp 7, avif 2, jxl 3, png 6. Alpha is kept by webp, avif, jxl\n"
    "  and png, and flattened on white for jpg.\n";

bool takeOutputOption(const Args& args, std::size_t& i, OutputChoice& choice, std::string& error) {
    const std::string& arg = args[i];
    if (arg == "--lossless") {
        choice.lossless = true;
        return true;
    }
    if (arg != "--format" && arg != "--effort") return false;
    if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return true;
    }
    const std::string& value = args[++i];
    if (arg == "--effort") {
        intOption(arg, value, encoders::kMinEffort, encoders::kMaxEffort, choice.effort, error);
        return true;
    }
    choice.format = encoders::formatFromName(value);
    if (!choice.format) error = "unknown format '" + value + "' (jpg, webp, avif, jxl or png)";
    return true;
}

bool checkOutputChoice(encoders::Format format, const OutputChoice& choice, bool qualityGiven, bool progressive,
                       std::string& error) {
    const std::string name = encoders::formatName(format);
    if (choice.lossless && !encoders::hasLosslessMode(format) && format != encoders::Format::Png)
        error = "--lossless applies to webp, jxl and png, not " + name;
    else if (progressive && format != encoders::Format::Jpeg)
        error = "--progressive applies to jpg only";
    else if (qualityGiven && !encoders::usesQuality(format))
        error = "--quality does not apply to " + name + ", which is always lossless";
    else if (qualityGiven && choice.lossless)
        error = "--quality and --lossless exclude each other";
    return error.empty();
}

bool checkScoreChoice(encoders::Format format, const OutputChoice& choice, std::string& error) {
    if (!encoders::usesQuality(format))
        error = "--score does not apply to " + std::string(encoders::formatName(format)) +
                ", which is always lossless (every pixel kept, nothing to score)";
    else if (choice.lossless)
        error = "--score and --lossless exclude each other (a lossless file keeps every pixel)";
    return error.empty();
}

OutputSettings outputSettings(encoders::Format format, const OutputChoice& choice, int quality,
                              const JpegOptions& jpeg) {
    OutputSettings s;
    s.format = format;
    s.quality = quality;
    s.lossless = choice.lossless && encoders::hasLosslessMode(format);
    s.effort = choice.effort;
    s.jpeg = jpeg;
    return s;
}

}  // namespace velmoran::cli
