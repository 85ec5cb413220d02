/*
 * Makes test pictures in three ways: metafiles, a GIF and a PNG assembled byte by byte, Qt-encoded
 * PNG and JPEG files with an orientation block spliced in, and QImages painted or computed from
 * formulas. Small append helpers carry the byte-level formats; WMF, EMF, GIF and the EXIF block
 * are little-endian, while PNG fields and JPEG segment lengths are big-endian. The computed
 * pictures depend only on their arguments, so tests can rely on the same pixels each time. The
 * rest are helpers for files, colours and message text.
 */
#include "tests/support/picture_fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace velmoran::test {
namespace {

// Low byte first: 0x0300 is stored as 00 03.
void u16(QByteArray& b, std::uint16_t v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
void u32(QByteArray& b, std::uint32_t v) {
    u16(b, std::uint16_t(v & 0xFFFF));
    u16(b, std::uint16_t(v >> 16));
}

// One WMF record: size in 16-bit words, function, parameters.
void wmfRecord(QByteArray& b, std::uint16_t function, std::initializer_list<std::uint16_t> params) {
    // The 3 covers two words for the size itself and one for the function: a Rectangle with four
    // parameters is 7 words.
    u32(b, std::uint32_t(3 + params.size()));
    u16(b, function);
    for (std::uint16_t p : params) u16(b, p);
}

void wmfBrush(QByteArray& b, std::uint32_t colorref) {
    // Three words of record head, one of style, two of colour and one of hatch make 7.
    u32(b, 7);
    u16(b, 0x02FC);  // CreateBrushIndirect
    u16(b, 0);       // solid
    u32(b, colorref);
    u16(b, 0);
}

void emfRecord(QByteArray& b, std::uint32_t type, std::initializer_list<std::uint32_t> params) {
    u32(b, type);
    // Unlike WMF, the size is in bytes: 8 for type and size plus 4 per parameter, so a Rectangle
    // takes 24.
    u32(b, std::uint32_t(8 + 4 * params.size()));
    for (std::uint32_t p : params) u32(b, p);
}

}  // namespace

// Objects are numbered in order of creation: the pen is 0, the white brush 1, the red brush 2, and
// SelectObject refers to them so. Inserting another object shifts these numbers and changes the
// object count in the header.
QByteArray tinyWmf() {
    QByteArray records;
    wmfRecord(records, 0x020B, {0, 0});       // SetWindowOrg y, x
    wmfRecord(records, 0x020C, {50, 100});    // SetWindowExt y, x
    wmfRecord(records, 0x02FA, {5, 0, 0, 0, 0});  // CreatePenIndirect: null pen
    wmfRecord(records, 0x012D, {0});          // SelectObject pen
    wmfBrush(records, 0x00FFFFFF);            // white
    wmfRecord(records, 0x012D, {1});
    wmfRecord(records, 0x041B, {50, 100, 0, 0});  // Rectangle bottom, right, top, left
    wmfBrush(records, 0x000000FF);            // red (COLORREF is 0x00BBGGRR)
    wmfRecord(records, 0x012D, {2});
    wmfRecord(records, 0x041B, {50, 50, 0, 0});
    wmfRecord(records, 0x0000, {});           // end of file

    QByteArray header;
    u16(header, 1);       // in memory
    u16(header, 9);       // header words
    u16(header, 0x0300);  // version
    // Size in words of header and records, without the placeable part: 9 + 61 = 70 here.
    u32(header, std::uint32_t((18 + records.size()) / 2));
    u16(header, 3);       // objects
    // The pen record is the longest, with 3 + 5 words; a longer record would need a new value.
    u32(header, 8);       // largest record in words
    u16(header, 0);

    QByteArray placeable;
    u32(placeable, 0x9AC6CDD7);
    for (std::uint16_t v : {0, 0, 0, 100, 50, 96}) u16(placeable, v);  // handle, bounds, units per inch
    u32(placeable, 0);
    std::uint16_t checksum = 0;
    // XOR of the ten little-endian words written so far, so it must run after the 20 bytes are
    // complete and before the checksum is added.
    for (int i = 0; i < 20; i += 2) checksum ^= std::uint16_t(uchar(placeable[i]) | uchar(placeable[i + 1]) << 8);
    u16(placeable, checksum);
    return placeable + header + records;
}

QByteArray tinyEmf() {
    QByteArray records;
    // Handles are chosen by the file here, starting at 1 because 0 is reserved; with the two
    // brushes that makes the 3 handles in the header.
    emfRecord(records, 39, {1, 0, 0x00FFFFFF, 0});  // CreateBrushIndirect: white
    emfRecord(records, 37, {1});                    // SelectObject
    emfRecord(records, 37, {0x80000008});           // SelectObject: stock null pen
    emfRecord(records, 43, {0, 0, 100, 50});        // Rectangle
    emfRecord(records, 39, {2, 0, 0x000000FF, 0});  // red
    emfRecord(records, 37, {2});
    emfRecord(records, 43, {0, 0, 50, 50});
    // No palette entries; the closing 20 repeats the record's own size, 8 + 3 * 4.
    emfRecord(records, 14, {0, 16, 20});            // end of file

    QByteArray header;
    u32(header, 1);   // header record
    // Size of the header in bytes; the fields written below must add up to it.
    u32(header, 88);
    for (std::uint32_t v : {0u, 0u, 99u, 49u}) u32(header, v);      // bounds, device pixels
    // 100 pixels at 96 dpi are 26.458 mm, rounded to 2646; 50 pixels give 1323. The bounds above
    // are inclusive, hence 99 and 49.
    for (std::uint32_t v : {0u, 0u, 2646u, 1323u}) u32(header, v);  // frame, 0.01 mm: 100 x 50 at 96 dpi
    u32(header, 0x464D4520);  // " EMF"
    u32(header, 0x10000);
    u32(header, std::uint32_t(88 + records.size()));
    // The header counts as a record, plus the eight above.
    u32(header, 9);   // records
    u16(header, 3);   // handles
    u16(header, 0);
    u32(header, 0);   // description
    u32(header, 0);
    u32(header, 0);   // palette
    // 1024 pixels over 271 mm is about 96 dpi, in agreement with the frame.
    u32(header, 1024);  // reference device, pixels
    u32(header, 768);
    u32(header, 271);   // and millimetres
    u32(header, 203);
    return header + records;
}

namespace {

// LZW data that never lets the code width grow: a clear code before every
// two pixels, 3-bit codes for a 4-colour table.
QByteArray gifPixels(const QByteArray& indices) {
    QByteArray packed;
    std::uint32_t bits = 0;
    int count = 0;
    // Codes fill bytes from the lowest bit up: 4, 0, 1 give 4 + 0 * 8 + 1 * 64 = 0x44, with one
    // bit left over for the next byte.
    auto putCode = [&](std::uint32_t code) {
        bits |= code << count;
        count += 3;
        while (count >= 8) {
            packed.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    for (int i = 0; i < indices.size(); ++i) {
        // Two pixels after a clear add just table entry 6. A third would add entry 7, and the
        // decoder would then expect 4-bit codes.
        if (i % 2 == 0) putCode(4);  // clear
        putCode(std::uint32_t(indices[i]));
    }
    putCode(5);  // end of information
    // Writes out the last bits that do not fill a byte.
    if (count) packed.append(char(bits & 0xFF));
    QByteArray out;
    out.append(char(2));  // minimum code size
    // A sub-block's length is a single byte, so data is cut at 255 bytes; the zero length after
    // the loop ends the list.
    for (int at = 0; at < packed.size(); at += 255) {
        QByteArray block = packed.mid(at, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append(char(0));
    return out;
}

// `indices` must hold width * height values from 0 to 3, row by row; 4 and 5 would be read as the
// clear and end codes.
void gifFrame(QByteArray& b, int width, int height, const QByteArray& indices) {
    b.append(QByteArray("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8));  // 0.1 s per frame
    b.append(char(0x2C));
    u16(b, 0);
    u16(b, 0);
    u16(b, std::uint16_t(width));
    u16(b, std::uint16_t(height));
    // No local colour table, so the global one applies, and no interlacing.
    b.append(char(0));
    b.append(gifPixels(indices));
}

}  // namespace

QByteArray twoFrameGif(int width, int height) {
    QByteArray b("GIF89a");
    u16(b, std::uint16_t(width));
    u16(b, std::uint16_t(height));
    // The top bit announces the table and the low three bits hold 1, meaning 2^(1+1) = 4 entries.
    b.append(char(0xF1));  // 4-colour global table
    b.append(char(0));
    b.append(char(0));
    b.append(QByteArray("\xFF\x00\x00\x00\x00\xFF\x00\xFF\x00\xFF\xFF\xFF", 12));  // red, blue, green, white
    QByteArray first, second;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With an odd width the right half gets the extra column: width 5 is two red and three
            // blue.
            first.append(char(x < width / 2 ? 0 : 1));
            second.append(char(2));
        }
    gifFrame(b, width, height, first);
    gifFrame(b, width, height, second);
    b.append(char(0x3B));
    return b;
}

namespace {

// An EXIF block (its TIFF structure) holding only the orientation.
QByteArray exifOrientation(int orientation) {
    // Little-endian TIFF header, with the directory starting right after it at offset 8.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    u16(tiff, 1);       // one entry
    u16(tiff, 0x0112);  // orientation
    u16(tiff, 3);       // SHORT
    u32(tiff, 1);
    u16(tiff, std::uint16_t(orientation));
    // The value field is four bytes wide; a SHORT uses the first two and this fills the rest.
    u16(tiff, 0);
    u32(tiff, 0);       // no next directory
    return tiff;
}

}  // namespace

QByteArray pngBytes(const QImage& image, int orientation) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    if (orientation == 1) return bytes;
    // Type and data are joined because the CRC covers both, while the chunk's length counts the
    // data alone, 26 bytes here.
    const QByteArray body = "eXIf" + exifOrientation(orientation);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : body) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    crc ^= 0xFFFFFFFFu;
    auto be32 = [](std::uint32_t v) {
        const char b[4] = {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
        return QByteArray(b, 4);
    };
    const QByteArray chunk = be32(std::uint32_t(body.size() - 4)) + body + be32(crc);
    // The signature takes 8 bytes and IHDR 25: length, type, 13 bytes of data and CRC.
    return bytes.left(33) + chunk + bytes.mid(33);  // after the signature and IHDR
}

QByteArray jpegBytes(const QImage& image, int quality, int orientation) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    if (orientation == 1) return bytes;
    const QByteArray tiff = exifOrientation(orientation);
    QByteArray app1("\xFF\xE1", 2);
    // Counts itself, the Exif name and the TIFF block, but not the marker: 2 + 6 + 26 = 34.
    const int length = 2 + 6 + int(tiff.size());
    app1.append(char(length >> 8));
    app1.append(char(length & 0xFF));
    app1.append(QByteArray("Exif\0\0", 6));
    app1.append(tiff);
    return bytes.left(2) + app1 + bytes.mid(2);
}

QImage markedPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, width / 2, height, Qt::red);
    // Subtracting rather than halving again leaves no unpainted column when the width is odd.
    p.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    // Painted last, since it covers part of the red.
    p.fillRect(0, 0, width / 4, height / 4, Qt::green);
    return image;
}

// The remainders make each channel wrap at its own pace, which gives sharp jumps. Pixel (10, 20)
// is red 130, green 150, blue 28.
QImage busyPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, ((x ^ y) * 5) % 256, (x * y / 7) % 256));
    return image;
}

QImage photoLikePicture(int width, int height, unsigned seed) {
    std::uint32_t state = seed * 2654435761u + 12345u;
    auto next = [&state] {  // xorshift: the same picture on every machine
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    // Uses 24 bits, so the result is at least 0 and below 1.
    auto unit = [&next] { return (next() & 0xffffff) / double(0x1000000); };
    struct Disc {
        double x, y, radius, softness, r, g, b;
    };
    std::vector<Disc> discs(12);
    // Values in braces are evaluated left to right, so the random numbers land in the same fields
    // everywhere. Reordering them or adding a draw changes every picture made from a given seed.
    // About three discs in ten get softness 0.5, a hard edge; the others get 2 to 22.
    for (Disc& d : discs)
        d = {unit() * width, unit() * height, (0.05 + unit() * 0.3) * std::min(width, height),
             unit() < 0.3 ? 0.5 : 2 + unit() * 20, unit() * 255, unit() * 255, unit() * 255};
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double t = double(y) / height;
            double r = 90 + 100 * t, g = 140 + 60 * t, b = 220 - 80 * t;
            for (const Disc& d : discs) {
                const double dist = std::hypot(x - d.x, y - d.y);
                // Cover falls from 1 to 0 across a band `softness` pixels wide centred on the
                // radius: radius 50 and softness 10 give 1 at distance 45, 0.5 at 50 and 0 at 55.
                const double cover = std::clamp((d.radius - dist) / d.softness + 0.5, 0.0, 1.0);
                const double shade = 0.75 + 0.25 * std::cos(dist / (d.radius + 1) * 2.5 + x * 0.002);
                // Each disc is blended over the result so far, so later discs lie on top.
                r += cover * (d.r * shade - r);
                g += cover * (d.g * shade - g);
                b += cover * (d.b * shade - b);
            }
            // Random grain of up to 9 either way plus a regular wave of up to 6, the same for all
            // three channels.
            const double grain = (unit() - 0.5) * 18 + 6 * std::sin(x * 0.9 + y * 0.4);
            // Clamping matters because qRgb keeps just the low 8 bits: 260 would turn into 4.
            row[x] = qRgb(std::clamp(int(r + grain), 0, 255), std::clamp(int(g + grain), 0, 255),
                          std::clamp(int(b + grain), 0, 255));
        }
    }
    return image;
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // Replaces an existing file's content; a short write counts as failure.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    // A missing file and an empty one give the same result.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Alpha is not compared.
bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}


namespace {

// Overwrites four bytes that must already exist, high byte first.
void putBe32(QByteArray& b, qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (24 - 8 * i));
}

// The CRC that PNG uses, worked out bit by bit without a table; the same steps as in pngBytes.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFF;
    for (char byte : data) {
        crc ^= uchar(byte);
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320 ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

// `type` must be four letters. Length and CRC are first reserved as zeros and then filled in; the
// CRC skips the length, so for a 13-byte IHDR it covers 17 of the 25 bytes.
QByteArray pngChunk(const char* type, const QByteArray& data) {
    QByteArray chunk(4, 0);
    putBe32(chunk, 0, quint32(data.size()));
    chunk += QByteArray(type) + data + QByteArray(4, 0);
    putBe32(chunk, chunk.size() - 4, crc32(chunk.mid(4, 4 + data.size())));
    return chunk;
}

}  // namespace

bool hasLatinWords(const QString& text, const QStringList& allowed) {
    QString word;
    // The added space ends a word that stands last in the text, which would otherwise go
    // unchecked.
    for (QChar c : text + QLatin1Char(' ')) {
        if (c.unicode() < 128 && c.isLetter()) {
            word += c;
            continue;
        }
        // Whole words are compared, case included: with "PNG" allowed, "png" and "PNGs" still
        // count as Latin words.
        if (!word.isEmpty() && !allowed.contains(word)) return true;
        word.clear();
    }
    return false;
}

// The sizes go into the header and nothing is allocated from them, so huge values cost nothing
// here.
QByteArray pngDeclaring(quint32 width, quint32 height, int depth, int colour) {
    // The last three bytes stay zero: standard compression and filtering, no interlacing.
    QByteArray header(13, 0);
    putBe32(header, 0, width);
    putBe32(header, 4, height);
    header[8] = char(depth);
    header[9] = char(colour);
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", QByteArray::fromHex("789c030000000001")) + pngChunk("IEND", {});
}

}  // namespace velmoran::test
