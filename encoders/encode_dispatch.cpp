// The encoder of each format: WebP and PNG here, AVIF and JPEG XL in their
// modules (see encoders/encoder_module.h), opened on first use.

#include "encoders/encode.h"
#include "encoders/encoder_module.h"
#include "modules/module_loader.h"

namespace velmoran::encoders {
namespace {

codecs::Result encodeByModule(const char* module, const char* title, const Pixels& pixels,
                              const EncodeOptions& options, codecs::Sink& out) {
    using codecs::Result;
    const modules::Loaded loaded = modules::load(module, kEncoderModuleEntry);
    if (!loaded.ok())
        return Result::failure(codecs::Status::Unavailable,
                               std::string(title) + " support is not installed: " + loaded.error);
    const auto* m = static_cast<const EncoderModule*>(loaded.table);
    if (m->version != kEncoderModuleVersion || !m->encode)
        return Result::failure(codecs::Status::Unavailable, std::string(title) + " support is not installed: " + module +
                                                                ".so belongs to another version of the program");
    return m->encode(pixels, options, out);
}

}  // namespace

codecs::Result encodeAvif(const Pixels& pixels, const EncodeOptions& options, codecs::Sink& out) {
    return encodeByModule("velmoran-avif", "AVIF", pixels, options, out);
}

codecs::Result encodeJxl(const Pixels& pixels, const EncodeOptions& options, codecs::Sink& out) {
    return encodeByModule("velmoran-jxl", "JPEG XL", pixels, options, out);
}

codecs::Result encode(Format format, const Pixels& pixels, const EncodeOptions& options, codecs::Sink& out) {
    switch (format) {
    case Format::Webp: return encodeWebp(pixels, options, out);
    case Format::Avif: return encodeAvif(pixels, options, out);
    case Format::Jxl: return encodeJxl(pixels, options, out);
    case Format::Png: return encodePng(pixels, options, out);
    case Format::Jpeg: break;
    }
    return codecs::Result::failure(codecs::Status::InvalidArgument, "JPEG is written by the JPEG engine");
}

}  // namespace velmoran::encoders
