#pragma once
// The main window's JPEG encoder: libjpeg-turbo's libjpeg interface with the
// settings TurboJPEG uses (4:2:0, its quality tables and DCT), plus what
// TurboJPEG has no switch for: Huffman tables computed for the picture and
// metadata markers. The handle and the output buffer are kept between calls,
// so repeated previews of one picture reuse the same memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velmoran {

// Markers written right after the JFIF header.
struct JpegMetadata {
    std::string exif;  // the TIFF structure that follows "Exif\0\0"; empty for none
    std::string icc;   // an ICC profile; empty for none
    std::string comment;  // a COM segment after the others (at most 65533 bytes); empty for none
};

// Pixels of 4 bytes each (blue, green, red, unused: Qt's RGB32 layout in
// memory). `rows` points at the first stored row, `pitch` is the byte
// distance between stored rows; with `bottomUp` the first stored row is the
// picture's bottom row.
struct JpegPixels {
    const std::uint8_t* rows = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    bool bottomUp = false;
};

// Whether JpegOptions asks for trellis quantisation when not told: off
// unless the program turns it on (the main window does, by its fast-encoding
// setting, for every JPEG it makes). Safe to call from any thread.
bool trellisByDefault();
void setTrellisByDefault(bool on);

// How the file is coded. The tables and scans change only the file's size,
// never its decoded pixels; trellis quantisation chooses other quantised
// values (a smaller file that looks the same), plain rounding is today's
// fast encoder.
struct JpegOptions {
    bool optimizedTables = true;  // Huffman tables computed for the picture: smaller, one more pass
    bool progressive = false;     // progressive scans (their tables are always computed)
    bool trellis = trellisByDefault();  // rate-distortion optimised quantisation: smaller, slower
    JpegMetadata metadata;
};

class JpegEncoder {
public:
    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // Encodes the pixels at quality 1..100. The result stays valid until the
    // next call.
    bool encode(const JpegPixels& pixels, int quality, const JpegOptions& options = {});
    bool encode(const std::uint8_t* rows, int width, int height, int pitch, bool bottomUp, int quality,
                const JpegOptions& options = {}) {
        return encode(JpegPixels{rows, width, height, pitch, bottomUp}, quality, options);
    }

    const std::uint8_t* data() const;
    std::size_t size() const;
    const std::string& error() const { return error_; }

    struct State;

private:
    bool fail(std::string why) {
        error_ = std::move(why);
        return false;
    }

    std::unique_ptr<State> state_;
    std::string error_;
};

}  // namespace velmoran
