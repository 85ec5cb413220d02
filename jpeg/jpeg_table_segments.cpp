#include "jpeg/jpeg_table_segments.h"

#include <jerror.h>
#include <jpegint.h>

#include "jpeg/jpeg_block_mask.h"

namespace velmoran {

namespace {

constexpr int kDqt = 0xDB, kDht = 0xC4, kSos = 0xDA, kSofBaseline = 0xC0, kSofExtended = 0xC1;

void putByte(j_compress_ptr cinfo, int value) { cinfo->marker->write_marker_byte(cinfo, value & 0xFF); }

void putTwoBytes(j_compress_ptr cinfo, unsigned value) {
    putByte(cinfo, int(value >> 8));
    putByte(cinfo, int(value));
}

JQUANT_TBL& quantTable(j_compress_ptr cinfo, int index) {
    if (index < 0 || index >= NUM_QUANT_TBLS || !cinfo->quant_tbl_ptrs[index])
        ERREXIT1(cinfo, JERR_NO_QUANT_TABLE, index);
    return *cinfo->quant_tbl_ptrs[index];
}

bool twoBytePrecision(const JQUANT_TBL& table) {
    for (UINT16 value : table.quantval)
        if (value > 255) return true;
    return false;
}

// Every quantisation table the components use, in one DQT segment; returns
// whether one of them needs 16-bit entries.
bool writeQuantTables(j_compress_ptr cinfo) {
    unsigned length = 0;
    bool anyTwoBytes = false;
    bool counted[NUM_QUANT_TBLS] = {};
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const int index = cinfo->comp_info[ci].quant_tbl_no;
        const JQUANT_TBL& table = quantTable(cinfo, index);
        if (counted[index] || table.sent_table) continue;
        counted[index] = true;
        const bool wide = twoBytePrecision(table);
        anyTwoBytes = anyTwoBytes || wide;
        length += 1 + DCTSIZE2 * (wide ? 2 : 1);
    }
    if (length == 0) return anyTwoBytes;
    cinfo->marker->write_marker_header(cinfo, kDqt, length);
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const int index = cinfo->comp_info[ci].quant_tbl_no;
        JQUANT_TBL& table = quantTable(cinfo, index);
        if (table.sent_table) continue;
        const bool wide = twoBytePrecision(table);
        putByte(cinfo, index + (wide ? 0x10 : 0));
        for (int k = 0; k < DCTSIZE2; ++k) {
            const unsigned value = table.quantval[jpeg_block::kNatural[k]];
            if (wide) putByte(cinfo, int(value >> 8));
            putByte(cinfo, int(value));
        }
        table.sent_table = TRUE;
    }
    return anyTwoBytes;
}

void writeFrameHeader(j_compress_ptr cinfo) {
    const bool wideTables = writeQuantTables(cinfo);
    bool baseline = !wideTables && cinfo->data_precision == 8;
    for (int ci = 0; ci < cinfo->num_components; ++ci)
        if (cinfo->comp_info[ci].dc_tbl_no > 1 || cinfo->comp_info[ci].ac_tbl_no > 1) baseline = false;
    cinfo->marker->write_marker_header(cinfo, baseline ? kSofBaseline : kSofExtended,
                                       unsigned(3 * cinfo->num_components + 6));
    putByte(cinfo, cinfo->data_precision);
    putTwoBytes(cinfo, cinfo->image_height);
    putTwoBytes(cinfo, cinfo->image_width);
    putByte(cinfo, cinfo->num_components);
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const jpeg_component_info& component = cinfo->comp_info[ci];
        putByte(cinfo, component.component_id);
        putByte(cinfo, (component.h_samp_factor << 4) + component.v_samp_factor);
        putByte(cinfo, component.quant_tbl_no);
    }
}

// The Huffman tables of the scan not yet written, in the order libjpeg
// writes them: each component's DC table, then its AC table.
template <typename Visit>
void forEachUnsentTable(j_compress_ptr cinfo, Visit visit) {
    bool seen[2][NUM_HUFF_TBLS] = {};
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
        const jpeg_component_info* component = cinfo->cur_comp_info[ci];
        for (int ac = 0; ac < 2; ++ac) {
            const int index = ac ? component->ac_tbl_no : component->dc_tbl_no;
            JHUFF_TBL* table = (index < 0 || index >= NUM_HUFF_TBLS)
                                   ? nullptr
                                   : (ac ? cinfo->ac_huff_tbl_ptrs : cinfo->dc_huff_tbl_ptrs)[index];
            if (!table) ERREXIT1(cinfo, JERR_NO_HUFF_TABLE, index);
            if (seen[ac][index] || table->sent_table) continue;
            seen[ac][index] = true;
            visit(index + (ac ? 0x10 : 0), *table);
        }
    }
}

int symbolCount(const JHUFF_TBL& table) {
    int count = 0;
    for (int length = 1; length <= 16; ++length) count += table.bits[length];
    return count;
}

void writeScanHeader(j_compress_ptr cinfo) {
    unsigned length = 0;
    forEachUnsentTable(cinfo, [&](int, JHUFF_TBL& table) { length += 17 + unsigned(symbolCount(table)); });
    if (length > 0) {
        cinfo->marker->write_marker_header(cinfo, kDht, length);
        forEachUnsentTable(cinfo, [&](int classAndIndex, JHUFF_TBL& table) {
            putByte(cinfo, classAndIndex);
            for (int bits = 1; bits <= 16; ++bits) putByte(cinfo, table.bits[bits]);
            for (int k = 0; k < symbolCount(table); ++k) putByte(cinfo, table.huffval[k]);
            table.sent_table = TRUE;
        });
    }
    cinfo->marker->write_marker_header(cinfo, kSos, unsigned(2 * cinfo->comps_in_scan + 4));
    putByte(cinfo, cinfo->comps_in_scan);
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
        const jpeg_component_info* component = cinfo->cur_comp_info[ci];
        putByte(cinfo, component->component_id);
        putByte(cinfo, (component->dc_tbl_no << 4) + component->ac_tbl_no);
    }
    putByte(cinfo, cinfo->Ss);
    putByte(cinfo, cinfo->Se);
    putByte(cinfo, (cinfo->Ah << 4) + cinfo->Al);
}

}  // namespace

bool writeTablesInOneSegment(j_compress_ptr cinfo) {
    if (cinfo->progressive_mode || cinfo->arith_code || cinfo->num_scans != 1 || cinfo->restart_interval != 0 ||
        cinfo->restart_in_rows != 0 || !cinfo->marker)
        return false;
    cinfo->marker->write_frame_header = writeFrameHeader;
    cinfo->marker->write_scan_header = writeScanHeader;
    return true;
}

}  // namespace velmoran
