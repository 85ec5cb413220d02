#pragma once
// The formats read through their own libraries, one adaptor a format, each in
// a file of its own; the loader finds the one that recognises a file's bytes
// in one table. The rest (BMP, JPEG, GIF, ICO, CUR, PNG, TIFF, WMF, EMF) is
// read by the JPEG engine, Qt's readers and the metafile readers.

#include <QByteArray>

#include <string>

#include "imaging/decoded_picture.h"

namespace velmoran {

struct FormatAdaptor {
    const char* name;  // for messages and benchmarks: "WebP"
    // Whether `bytes` start as this format's files do.
    bool (*recognises)(const QByteArray& bytes);
    // The picture, reduced on load where the format allows to a size that
    // still covers what `wanted` asks for (when given).
    DecodedPicture (*decode)(const QByteArray& bytes, const WantedSize& wanted);
    // The picture's own upright size from its header, without the pixels.
    DecodedPicture (*readSize)(const QByteArray& bytes);
    // Why the format cannot be read by this program as installed (the
    // module behind it missing or broken), in English; empty when it can.
    // Null for the formats read by the program itself.
    std::string (*unavailable)();
};

// The adaptor that recognises `bytes`, or null.
const FormatAdaptor* adaptorFor(const QByteArray& bytes);

// One adaptor a format. WebP's is defined in its own file; the others
// recognise their files here and hand the rest to their modules (see
// imaging/reader_module.h), opened on first use.
extern const FormatAdaptor kWebpAdaptor;
extern const FormatAdaptor kAvifAdaptor;  // AVIF (libavif)
extern const FormatAdaptor kHeifAdaptor;  // HEIC and HEIF (libheif)
extern const FormatAdaptor kJxlAdaptor;   // JPEG XL (libjxl)

}  // namespace velmoran
