#include "codecs/jpeg_headers.h"

namespace velmoran::codecs {

namespace {

void emitMarker(Sink& out, std::uint8_t code) {
    out.writeByte(0xFF);
    out.writeByte(code);
}

void emitApp0(Sink& out) {
    static constexpr std::uint8_t jfif[] = {'J', 'F', 'I', 'F', 0};
    emitMarker(out, 0xE0);
    out.writeU16be(16);    // length
    out.write(jfif, 5);    // identifier
    out.writeU16be(0x0101);  // version 1.01
    out.writeByte(1);      // density in dots per inch
    out.writeU16be(72);    // horizontal density
    out.writeU16be(72);    // vertical density
    out.writeU16be(0);     // no thumbnail
}

void emitDqt(Sink& out, int id, const std::array<std::uint8_t, 64>& zigzagTable) {
    emitMarker(out, 0xDB);
    out.writeU16be(67);  // length
    out.writeByte(static_cast<std::uint8_t>(id));  // 8-bit precision, table id
    out.write(zigzagTable.data(), 64);
}

void emitSof0(Sink& out, const JpegGeometry& g) {
    const int components = g.grey ? 1 : 3;
    emitMarker(out, 0xC0);
    out.writeU16be(static_cast<std::uint16_t>(8 + 3 * components));  // length
    out.writeByte(8);                                                 // sample precision
    out.writeU16be(static_cast<std::uint16_t>(g.height));
    out.writeU16be(static_cast<std::uint16_t>(g.width));
    out.writeByte(static_cast<std::uint8_t>(components));
    if (g.grey) {
        static constexpr std::uint8_t y[] = {1, 0x11, 0};
        out.write(y, 3);
        return;
    }
    // id, sampling (horizontal x 16 + vertical), quantisation table
    static constexpr std::uint8_t ycbcr[] = {1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    out.write(ycbcr, 9);
}

void emitDht(Sink& out, std::uint8_t classAndId, const HuffmanTable& table) {
    emitMarker(out, 0xC4);
    out.writeU16be(static_cast<std::uint16_t>(3 + 16 + table.valCount));  // length
    out.writeByte(classAndId);  // class (0 DC, 1 AC) x 16 + table id
    out.write(table.bits.data(), 16);
    out.write(table.vals, static_cast<std::size_t>(table.valCount));
}

void emitSos(Sink& out, bool grey) {
    emitMarker(out, 0xDA);
    if (grey) {
        static constexpr std::uint8_t y[] = {0, 8, 1, 1, 0x00, 0, 63, 0};
        out.write(y, sizeof y);
        return;
    }
    // length, components, (id, DC x 16 + AC table) x 3, spectral 0..63, approximation 0
    static constexpr std::uint8_t ycbcr[] = {0, 12, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
    out.write(ycbcr, sizeof ycbcr);
}

}  // namespace

void writeJpegHeaders(Sink& out, const JpegGeometry& g, const QuantTables& tables) {
    emitMarker(out, 0xD8);  // SOI
    emitApp0(out);
    emitDqt(out, 0, tables.lumTable);
    if (!g.grey) emitDqt(out, 1, tables.chromTable);
    emitSof0(out, g);
    emitDht(out, 0x00, DcLumHuffman);
    emitDht(out, 0x10, AcLumHuffman);
    if (!g.grey) {
        emitDht(out, 0x01, DcChromHuffman);
        emitDht(out, 0x11, AcChromHuffman);
    }
    emitSos(out, g.grey);
}

}  // namespace velmoran::codecs
