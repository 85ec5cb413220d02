#include "imaging/avif_xmp.h"

#include <avif/avif.h>

#include <memory>

namespace velmoran {

std::string readAvifXmp(const std::string& path) {
    const auto destroy = [](avifDecoder* d) { avifDecoderDestroy(d); };
    std::unique_ptr<avifDecoder, decltype(destroy)> decoder(avifDecoderCreate(), destroy);
    if (!decoder) return {};
    decoder->strictFlags = AVIF_STRICT_DISABLED;  // as the picture loader reads AVIF
    decoder->ignoreExif = AVIF_TRUE;
    // Parsing reads the boxes and the metadata items; the AV1 data is left
    // in the file.
    if (avifDecoderSetIOFile(decoder.get(), path.c_str()) != AVIF_RESULT_OK ||
        avifDecoderParse(decoder.get()) != AVIF_RESULT_OK)
        return {};
    const avifRWData& xmp = decoder->image->xmp;
    return std::string(reinterpret_cast<const char*>(xmp.data), xmp.size);
}

}  // namespace velmoran
