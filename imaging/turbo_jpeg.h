#pragma once
// The JPEG encoder and decoder, objects that keep their handles and buffers
// between calls: repeated previews of one picture reuse the same memory
// instead of touching fresh pages every time. The decoder decodes as
// TurboJPEG does (the same pixels), through libjpeg's interface so that it
// can keep a progressive picture's coefficient memory.

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "jpeg/jpeg_encoder.h"

namespace velmoran {

struct JpegHeader {
    int width = 0;   // as stored, before any EXIF orientation
    int height = 0;
};

enum class JpegDecodeStatus { Ok, Truncated, Failed, OutOfMemory };

class JpegDecoder {
public:
    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // The stored size from the header; warnings (stray bytes before a marker,
    // common in camera files) do not stop it.
    bool readHeader(const std::uint8_t* data, std::size_t size, JpegHeader& header);

    // Decodes at `scaled` (one of the sizes `scaledDecodeSize` gives, or the
    // full size) into `image` as RGB32. The image's buffer is reused when it
    // already has that size and format and `image` alone holds it.
    JpegDecodeStatus decode(const std::uint8_t* data, std::size_t size, QSize scaled, QImage& image);

    const std::string& error() const { return error_; }

private:
    JpegDecodeStatus fail(std::string why, JpegDecodeStatus status = JpegDecodeStatus::Failed) {
        error_ = std::move(why);
        return status;
    }

    std::string error_;

public:
    struct State;  // libjpeg's decompressor and the memory kept between pictures

private:
    std::unique_ptr<State> state_;
};

// The smallest size TurboJPEG can decode `stored` to whose width and height
// still cover `wanted` (both as stored); `stored` itself when no smaller
// scaling factor does.
QSize scaledDecodeSize(QSize stored, QSize wanted);

}  // namespace velmoran
