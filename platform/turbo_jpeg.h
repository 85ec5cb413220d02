#pragma once
// TurboJPEG encoder and decoder objects that keep their handle and buffers
// between calls: repeated previews of one picture reuse the same memory
// instead of touching fresh pages every time.

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmoran {

// Writes baseline JPEG files with 4:2:0 chroma subsampling.
class JpegEncoder {
public:
    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // Encodes `width` x `height` pixels of 4 bytes each (blue, green, red,
    // unused: Qt's RGB32 layout in memory). `rows` points at the first stored
    // row, `pitch` is the byte distance between stored rows; with `bottomUp`
    // the first stored row is the picture's bottom row. Quality 1..100.
    // The result stays valid until the next call.
    bool encode(const std::uint8_t* rows, int width, int height, int pitch, bool bottomUp, int quality);
    bool encode(const QImage& rgb32, int quality);

    const std::uint8_t* data() const { return buffer_; }
    std::size_t size() const { return size_; }
    const std::string& error() const { return error_; }

private:
    bool fail(std::string why) {
        error_ = std::move(why);
        return false;
    }

    void* handle_ = nullptr;
    std::uint8_t* buffer_ = nullptr;
    unsigned long capacity_ = 0;
    unsigned long size_ = 0;
    std::string error_;
};

struct JpegHeader {
    int width = 0;   // as stored, before any EXIF orientation
    int height = 0;
};

enum class JpegDecodeStatus { Ok, Truncated, Failed };

class JpegDecoder {
public:
    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    bool readHeader(const std::uint8_t* data, std::size_t size, JpegHeader& header);

    // Decodes at `scaled` (one of the sizes `scaledDecodeSize` gives, or the
    // full size) into `image` as RGB32. The image's buffer is reused when it
    // already has that size and format and `image` alone holds it.
    JpegDecodeStatus decode(const std::uint8_t* data, std::size_t size, QSize scaled, QImage& image);

    const std::string& error() const { return error_; }

private:
    JpegDecodeStatus fail(std::string why) {
        error_ = std::move(why);
        return JpegDecodeStatus::Failed;
    }

    void* handle_ = nullptr;
    std::string error_;
};

// The smallest size TurboJPEG can decode `stored` to whose width and height
// still cover `wanted` (both as stored); `stored` itself when no smaller
// scaling factor does.
QSize scaledDecodeSize(QSize stored, QSize wanted);

}  // namespace velmoran
