#pragma once
// One entry point per format, each in its own file: pixels and options in,
// the file's bytes out to a sink, errors as values. JPEG is not here: the
// main window's JPEG engine lives in jpeg/.

#include "codecs/result.h"
#include "codecs/sink.h"
#include "encoders/format.h"
#include "encoders/pixels.h"

namespace velmoran::encoders {

codecs::Result encodeWebp(const Pixels& pixels, const EncodeOptions& options, codecs::Sink& out);
codecs::Result encodeAvif(const Pixels& pixels, const EncodeOptions& options, codecs::Sink& out);
codecs::Result encodeJxl(const Pixels& pixels, const EncodeOptions& options, codecs::Sink& out);
codecs::Result encodePng(const Pixels& pixels, const EncodeOptions& options, codecs::Sink& out);

// Dispatches to the encoder of `format`; JPEG is refused (InvalidArgument).
codecs::Result encode(Format format, const Pixels& pixels, const EncodeOptions& options, codecs::Sink& out);

// The checks every encoder makes first: pixels present, sides positive,
// quality 1..100, effort 0 or 1..10.
codecs::Result checkInput(const Pixels& pixels, const EncodeOptions& options);

// Each format's own settings for our 1..100 quality and 1..10 effort, shared
// by the encoders, the help text and the benchmarks (which give the same
// numbers to the libraries' own tools).
float webpQuality(int quality);         // 0..100, the same scale
int webpMethod(int effort);             // 0..6
int avifQuantizer(int quality);         // 0 (best) .. 63
int avifSpeed(int effort);              // 10 (fastest) .. 0
float jxlDistance(int quality);         // Butteraugli distance, cjxl's mapping of its -q
int jxlEffort(int effort);              // 1..9
int pngLevel(int effort);               // zlib level 1..9

}  // namespace velmoran::encoders
