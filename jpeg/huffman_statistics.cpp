#include "jpeg/huffman_statistics.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>

#include <jerror.h>

#include "jpeg/jpeg_block_mask.h"

// libjpeg's table builder, exported by the library though not in its public headers.
extern "C" void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL* htbl, long freq[]);

namespace velmoran {

namespace {

constexpr int kMaxCoefficientBits = 10;  // of an AC coefficient of 8-bit samples

using jpeg_block::kNatural;
using jpeg_block::nonZeroZigzag;

static_assert(sizeof(JCOEF) == sizeof(std::int16_t));

int bitsOf(int value) { return std::bit_width(static_cast<unsigned>(std::abs(value))); }

// Counts the symbols of one block as the sequential Huffman coder will code
// them: the DC difference's size, then for each non-zero AC coefficient the
// zero run before it (runs of 16 as ZRL) and its size, and EOB when zeros end
// the block.
void countBlock(j_compress_ptr cinfo, const JCOEF* block, int lastDc, long* dc, long* ac, long* acOdd) {
    const int dcBits = bitsOf(block[0] - lastDc);
    if (dcBits > kMaxCoefficientBits + 1) ERREXIT(cinfo, JERR_BAD_DCT_COEF);
    ++dc[dcBits];
    std::uint64_t coded = nonZeroZigzag(block) & ~std::uint64_t(1);
    int previous = 0;
    while (coded != 0) {
        const int k = std::countr_zero(coded);
        coded &= coded - 1;
        int run = k - previous - 1;
        for (; run > 15; run -= 16) ++ac[0xF0];
        const int bits = bitsOf(block[kNatural[k]]);
        if (bits > kMaxCoefficientBits) ERREXIT(cinfo, JERR_BAD_DCT_COEF);
        ++ac[(run << 4) + bits];
        previous = k;
        if (coded == 0) break;
        // The next symbol goes to the second set of counts.
        const int k2 = std::countr_zero(coded);
        coded &= coded - 1;
        run = k2 - previous - 1;
        for (; run > 15; run -= 16) ++acOdd[0xF0];
        const int bits2 = bitsOf(block[kNatural[k2]]);
        if (bits2 > kMaxCoefficientBits) ERREXIT(cinfo, JERR_BAD_DCT_COEF);
        ++acOdd[(run << 4) + bits2];
        previous = k2;
    }
    if (previous < 63) ++ac[0];
}

HuffmanStatistics::Pass& passOf(j_compress_ptr cinfo) {
    return *reinterpret_cast<HuffmanStatistics::Pass*>(cinfo->entropy);
}

boolean countMcu(j_compress_ptr cinfo, JBLOCKROW* mcu) {
    HuffmanStatistics::Pass& p = passOf(cinfo);
    for (int b = 0; b < cinfo->blocks_in_MCU; ++b) {
        const int ci = cinfo->MCU_membership[b];
        const jpeg_component_info* component = cinfo->cur_comp_info[ci];
        const JCOEF* block = mcu[b][0];
        countBlock(cinfo, block, p.lastDc[ci], p.dc[component->dc_tbl_no], p.ac[component->ac_tbl_no],
                   p.acOdd[component->ac_tbl_no]);
        p.lastDc[ci] = block[0];
    }
    return TRUE;
}

// Builds libjpeg's table for these counts into `table`; returns the bits the
// picture's symbols take with it plus the bits the table itself takes.
long long codedBits(j_compress_ptr cinfo, const long* counts, JHUFF_TBL& table) {
    long work[257];
    std::copy(counts, counts + 257, work);  // the builder uses its counts up
    jpeg_gen_optimal_table(cinfo, &table, work);
    int length[256] = {};
    int symbols = 0;
    for (int bits = 1; bits <= 16; ++bits)
        for (int i = 0; i < table.bits[bits]; ++i) length[table.huffval[symbols++]] = bits;
    long long total = 8LL * (17 + symbols);
    for (int symbol = 0; symbol < 256; ++symbol) total += static_cast<long long>(counts[symbol]) * length[symbol];
    return total;
}

void install(j_compress_ptr cinfo, JHUFF_TBL** tables, bool* done, int table, const JHUFF_TBL& built) {
    if (!tables[table]) tables[table] = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(cinfo));
    *tables[table] = built;
    done[table] = true;
}

// When the scan codes its components with two tables of one class (luma and
// chroma), one table for both can be smaller: in a small picture a table's
// own bytes weigh more than the codes it shortens. Then the components coded
// with `second` use `first`, built from both counts. Either way the tables
// built to decide are the ones installed.
void shareTableIfSmaller(j_compress_ptr cinfo, long (*counts)[257], int jpeg_component_info::*tableOf,
                         JHUFF_TBL** tables, bool* done) {
    int first = -1, second = -1;
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
        const int table = cinfo->cur_comp_info[ci]->*tableOf;
        if (first < 0 || table == first) first = table;
        else if (second < 0 || table == second) second = table;
        else return;  // three tables: left as they are
    }
    if (second < 0) return;
    long together[257];
    for (int symbol = 0; symbol < 257; ++symbol) together[symbol] = counts[first][symbol] + counts[second][symbol];
    JHUFF_TBL shared{}, own[2]{};
    const long long sharedBits = codedBits(cinfo, together, shared);
    if (sharedBits >= codedBits(cinfo, counts[first], own[0]) + codedBits(cinfo, counts[second], own[1])) {
        install(cinfo, tables, done, first, own[0]);
        install(cinfo, tables, done, second, own[1]);
        return;
    }
    install(cinfo, tables, done, first, shared);
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci)
        if (cinfo->cur_comp_info[ci]->*tableOf == second) cinfo->cur_comp_info[ci]->*tableOf = first;
}

void makeTable(j_compress_ptr cinfo, bool* done, int table, JHUFF_TBL** tables, long (*counts)[257]) {
    if (done[table]) return;
    if (!tables[table]) tables[table] = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(cinfo));
    jpeg_gen_optimal_table(cinfo, tables[table], counts[table]);
    done[table] = true;
}

// Each table used by the scan, built once from its counts.
void finishCounting(j_compress_ptr cinfo) {
    HuffmanStatistics::Pass& p = passOf(cinfo);
    bool usedAc[NUM_HUFF_TBLS] = {};
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) usedAc[cinfo->cur_comp_info[ci]->ac_tbl_no] = true;
    for (int table = 0; table < NUM_HUFF_TBLS; ++table)
        if (usedAc[table])
            for (int symbol = 0; symbol < 257; ++symbol) p.ac[table][symbol] += p.acOdd[table][symbol];
    bool doneDc[NUM_HUFF_TBLS] = {}, doneAc[NUM_HUFF_TBLS] = {};
    if (p.shareTables) {
        shareTableIfSmaller(cinfo, p.dc, &jpeg_component_info::dc_tbl_no, cinfo->dc_huff_tbl_ptrs, doneDc);
        shareTableIfSmaller(cinfo, p.ac, &jpeg_component_info::ac_tbl_no, cinfo->ac_huff_tbl_ptrs, doneAc);
    }
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
        const jpeg_component_info* component = cinfo->cur_comp_info[ci];
        makeTable(cinfo, doneDc, component->dc_tbl_no, cinfo->dc_huff_tbl_ptrs, p.dc);
        makeTable(cinfo, doneAc, component->ac_tbl_no, cinfo->ac_huff_tbl_ptrs, p.ac);
    }
}

// The output pass is libjpeg's own again.
void startOutputPass(j_compress_ptr cinfo, boolean gatherStatistics) {
    HuffmanStatistics::Pass& p = passOf(cinfo);
    cinfo->entropy = p.libjpeg;
    cinfo->entropy->start_pass(cinfo, gatherStatistics);
}

}  // namespace

bool HuffmanStatistics::attach(j_compress_ptr cinfo, bool shareTables) {
    if (!cinfo->optimize_coding || cinfo->progressive_mode || cinfo->arith_code || cinfo->num_scans != 1 ||
        cinfo->restart_interval != 0 || cinfo->comps_in_scan > MAX_COMPS_IN_SCAN || !cinfo->entropy)
        return false;
    pass_ = Pass{};
    pass_.libjpeg = cinfo->entropy;
    pass_.shareTables = shareTables;
    pass_.pub.start_pass = startOutputPass;
    pass_.pub.encode_mcu = countMcu;
    pass_.pub.finish_pass = finishCounting;
    cinfo->entropy = &pass_.pub;
    return true;
}

}  // namespace velmoran
