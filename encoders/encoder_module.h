#pragma once
// What a format module hands the encoders (see modules/module_loader.h): the
// encoder of its format, with encode()'s own signature. Only this entry
// point crosses the module's boundary, never the library's own.

#include "codecs/result.h"
#include "codecs/sink.h"
#include "encoders/format.h"
#include "encoders/pixels.h"

namespace velmoran::encoders {

// Raised whenever EncoderModule changes: a module of another build is refused.
inline constexpr int kEncoderModuleVersion = 1;

struct EncoderModule {
    int version;  // kEncoderModuleVersion
    codecs::Result (*encode)(const Pixels& pixels, const EncodeOptions& options, codecs::Sink& out);
};

// The modules' entry point, returning an EncoderModule: extern "C" const void* velmoran_encoder_module().
inline constexpr const char kEncoderModuleEntry[] = "velmoran_encoder_module";

// Defined in the modules, each in its format's encoder file.
codecs::Result writeAvif(const Pixels& pixels, const EncodeOptions& options, codecs::Sink& out);
codecs::Result writeJxl(const Pixels& pixels, const EncodeOptions& options, codecs::Sink& out);

}  // namespace velmoran::encoders
