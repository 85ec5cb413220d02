#include "cli/output_mark.h"

#include <cstdint>
#include <cstring>
#include <fstream>

#include "imaging/avif_xmp.h"
#include "jpeg/output_marker.h"

namespace velmoran::cli {
namespace {

constexpr char kMark[] = "Velmoran ";
constexpr std::uint32_t kLargestTextChunk = 1 << 20;  // larger chunks are not read

std::uint32_t bigEndian32(const unsigned char* b) {
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}
std::uint32_t littleEndian32(const unsigned char* b) {
    return std::uint32_t(b[3]) << 24 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[1]) << 8 | b[0];
}

bool xmpMarked(const std::string& xmp) {
    return xmp.find(std::string("xmp:CreatorTool=\"") + kMark) != std::string::npos;
}

std::string readChunk(std::ifstream& file, std::uint32_t length) {
    std::string data(length, '\0');
    return file.read(data.data(), std::streamsize(length)) ? data : std::string();
}

// PNG chunks: length, type, data, checksum; up to IEND.
bool pngMarked(std::ifstream& file) {
    unsigned char head[8];
    while (file.read(reinterpret_cast<char*>(head), 8)) {
        const std::uint32_t length = bigEndian32(head);
        if (std::memcmp(head + 4, "IEND", 4) == 0) return false;
        if (std::memcmp(head + 4, "tEXt", 4) == 0 && length < kLargestTextChunk) {
            const std::string text = readChunk(file, length);
            if (text.rfind(std::string("Software\0", 9) + kMark, 0) == 0) return true;
            file.seekg(4, std::ios::cur);
        } else {
            file.seekg(std::streamoff(length) + 4, std::ios::cur);
        }
    }
    return false;
}

// WebP's RIFF chunks: type, little-endian length, data padded to even.
bool webpMarked(std::ifstream& file) {
    unsigned char head[8];
    while (file.read(reinterpret_cast<char*>(head), 8)) {
        const std::uint32_t length = littleEndian32(head + 4);
        const std::streamoff padded = std::streamoff(length) + (length & 1);
        if (std::memcmp(head, "XMP ", 4) == 0 && length < kLargestTextChunk) {
            const std::string xmp = readChunk(file, length);
            if (xmpMarked(xmp)) return true;
            file.seekg(padded - length, std::ios::cur);
        } else {
            file.seekg(padded, std::ios::cur);
        }
    }
    return false;
}

// JPEG XL's container: boxes of a big-endian size (counting its 8 bytes; 1:
// a 64-bit size follows; 0: to the end) and a type.
bool jxlMarked(std::ifstream& file) {
    unsigned char head[8];
    while (file.read(reinterpret_cast<char*>(head), 8)) {
        std::uint64_t size = bigEndian32(head), header = 8;
        if (size == 1) {
            unsigned char large[8];
            if (!file.read(reinterpret_cast<char*>(large), 8)) return false;
            size = std::uint64_t(bigEndian32(large)) << 32 | bigEndian32(large + 4);
            header = 16;
        }
        if (size != 0 && size < header) return false;
        const std::uint64_t length = size ? size - header : kLargestTextChunk;
        if (std::memcmp(head + 4, "xml ", 4) == 0 && length < kLargestTextChunk) {
            const std::string xmp = readChunk(file, std::uint32_t(length));
            if (xmpMarked(xmp)) return true;
        } else if (size == 0) {
            return false;
        } else {
            file.seekg(std::streamoff(length), std::ios::cur);
        }
    }
    return false;
}

}  // namespace

bool carriesMark(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char start[12] = {};
    if (!file.read(reinterpret_cast<char*>(start), sizeof start)) return false;
    if (std::memcmp(start, "\x89PNG\r\n\x1a\n", 8) == 0) {
        file.seekg(8);
        return pngMarked(file);
    }
    if (std::memcmp(start, "RIFF", 4) == 0 && std::memcmp(start + 8, "WEBP", 4) == 0) return webpMarked(file);
    if (std::memcmp(start + 4, "ftyp", 4) == 0) return xmpMarked(readAvifXmp(path));
    if (std::memcmp(start, "\0\0\0\x0cJXL \r\n\x87\n", 12) == 0) {
        file.seekg(0);
        return jxlMarked(file);
    }
    return start[0] == 0xFF && start[1] == 0xD8 && carriesOutputMarker(path);
}

}  // namespace velmoran::cli
