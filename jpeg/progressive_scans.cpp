#include "jpeg/progressive_scans.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpegint.h>

#include "jpeg/jpeg_block_mask.h"

namespace velmoran {

namespace {

using jpeg_block::kNatural;

static_assert(sizeof(JCOEF) == sizeof(std::int16_t));

constexpr int kFastBits = 9;  // codes this short are found with one table look-up

// A Huffman table as the decoder reads it.
struct HuffmanTable {
    std::uint16_t fast[1 << kFastBits];   // (length << 8) | symbol; 0 when the code is longer
    std::int16_t fastAc[1 << kFastBits];  // (value << 8) | (run << 4) | bits read, when code and value fit
    std::int32_t maxCode[17];             // the largest code of each length, -1 when none
    std::int32_t valueOffset[17];         // code + offset = index of its symbol
    std::uint8_t symbols[256];
};

int extend(unsigned value, int bits) {
    return value < (1u << (bits - 1)) ? int(value) - (1 << bits) + 1 : int(value);
}

void buildTable(const JHUFF_TBL& source, HuffmanTable& table) {
    std::memset(table.fast, 0, sizeof table.fast);
    std::memset(table.fastAc, 0, sizeof table.fastAc);
    int index = 0, code = 0;
    for (int length = 1; length <= 16; ++length) {
        table.valueOffset[length] = index - code;
        for (int i = 0; i < source.bits[length] && index < 256; ++i, ++index, ++code) {
            const int symbol = source.huffval[index];
            table.symbols[index] = std::uint8_t(symbol);
            if (length > kFastBits) continue;
            const int spare = kFastBits - length;
            const int run = symbol >> 4, size = symbol & 15;
            for (int tail = 0; tail < (1 << spare); ++tail) {
                const int at = (code << spare) | tail;
                table.fast[at] = std::uint16_t((length << 8) | symbol);
                if (size == 0 || size > spare || size > 7) continue;
                const int value = extend(unsigned(tail >> (spare - size)), size);
                table.fastAc[at] = std::int16_t(value * 256 + (run << 4) + length + size);
            }
        }
        table.maxCode[length] = source.bits[length] ? code - 1 : -1;
        code <<= 1;
    }
}

// The scan's entropy-coded bytes as a stream of bits, the next bit at the top
// of `bits`. At a marker (or the end of the data) it stops and reads zeros,
// counting them, as libjpeg does.
struct BitReader {
    std::uint64_t bits = 0;
    int count = 0;       // bits held
    int zeros = 0;       // of which made up after the data stopped
    const JOCTET* next = nullptr;
    const JOCTET* end = nullptr;
    const JOCTET* start = nullptr;
    int marker = 0;      // the marker met, 0 while none
    bool stopped = false;
    bool ranOut = false;  // the data ended without a marker

    void begin(const JOCTET* data, std::size_t size) {
        *this = BitReader{};
        next = start = data;
        end = data + size;
    }

    static bool hasFF(std::uint64_t word) {
        const std::uint64_t x = ~word;
        return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
    }

    void refill() {
        while (count <= 56) {
            if (stopped) {
                zeros += 64 - count;
                count = 64;
                return;
            }
            if (end - next >= 8) {
                std::uint64_t word;
                std::memcpy(&word, next, 8);
                word = __builtin_bswap64(word);
                if (!hasFF(word)) {
                    const int bytes = (64 - count) >> 3;
                    bits |= (word & (~std::uint64_t(0) << (64 - 8 * bytes))) >> count;
                    next += bytes;
                    count += 8 * bytes;
                    continue;
                }
            }
            loadByte();
        }
    }

    void loadByte() {
        if (next >= end) {
            stopped = ranOut = true;
            return;
        }
        unsigned byte = *next++;
        if (byte == 0xFF) {
            const JOCTET* p = next;
            while (p < end && *p == 0xFF) ++p;  // fill bytes
            if (p >= end) {
                next = p;
                stopped = ranOut = true;
                return;
            }
            next = p + 1;
            if (*p != 0) {
                marker = *p;
                stopped = true;
                return;
            }
        }
        bits |= std::uint64_t(byte) << (56 - count);
        count += 8;
    }

    void need(int n) {
        if (count < n) refill();
    }

    unsigned peek(int n) const { return unsigned(bits >> (64 - n)); }

    void drop(int n) {
        bits <<= n;
        count -= n;
    }

    // 1 to 32 bits.
    unsigned take(int n) {
        need(n);
        const unsigned value = peek(n);
        drop(n);
        return value;
    }
};

}  // namespace

struct ProgressiveScans::Decoder {
    jpeg_entropy_decoder pub{};  // first, so that cinfo->entropy leads back here
    jpeg_entropy_decoder* libjpeg = nullptr;
    BitReader in;
    HuffmanTable tables[MAX_COMPS_IN_SCAN];  // one for each component of the scan
    const HuffmanTable* dc[MAX_COMPS_IN_SCAN] = {};
    const HuffmanTable* ac = nullptr;
    int lastDc[MAX_COMPS_IN_SCAN] = {};
    unsigned endOfBands = 0;  // blocks left in the current run of ended bands
    long mcusLeft = 0;
    bool gaveUp = false;
};

namespace {

using Decoder = ProgressiveScans::Decoder;

Decoder& decoderOf(j_decompress_ptr cinfo) { return *reinterpret_cast<Decoder*>(cinfo->entropy); }

[[noreturn]] void giveUp(j_decompress_ptr cinfo) {
    decoderOf(cinfo).gaveUp = true;
    ERREXIT(cinfo, JERR_NOTIMPL);
    std::abort();  // error_exit does not return
}

// The next Huffman symbol; gives up on a code the table does not have.
int decodeSymbol(j_decompress_ptr cinfo, BitReader& in, const HuffmanTable& table) {
    in.need(16);
    const unsigned entry = table.fast[in.peek(kFastBits)];
    if (entry != 0) {
        in.drop(int(entry >> 8));
        return int(entry & 0xFF);
    }
    for (int length = kFastBits + 1; length <= 16; ++length) {
        const int code = int(in.peek(length));
        if (code <= table.maxCode[length]) {
            in.drop(length);
            return table.symbols[code + table.valueOffset[length]];
        }
    }
    giveUp(cinfo);
}

// The scan's last block is decoded: leave the data where libjpeg's marker
// reader expects it, or give up where libjpeg might have told of stray
// bytes or of data ending early.
void finishScan(j_decompress_ptr cinfo) {
    BitReader& in = decoderOf(cinfo).in;
    if (in.ranOut || in.count < in.zeros) giveUp(cinfo);
    const int unusedBytes = (in.count - in.zeros) / 8;
    if (in.marker != 0) {
        if (unusedBytes != 0) giveUp(cinfo);
        cinfo->unread_marker = in.marker;
    } else {
        // Put back the whole bytes read ahead; what follows must be a marker.
        const JOCTET* p = in.next;
        for (int i = 0; i < unusedBytes; ++i) p -= (p - in.start >= 2 && p[-1] == 0 && p[-2] == 0xFF) ? 2 : 1;
        in.next = p;
        if (p >= in.end || *p != 0xFF) giveUp(cinfo);
        while (p < in.end && *p == 0xFF) ++p;
        if (p >= in.end || *p == 0) giveUp(cinfo);
    }
    cinfo->src->next_input_byte = in.next;
    cinfo->src->bytes_in_buffer = std::size_t(in.end - in.next);
}

// Reading past the scan's data (damage, or a file cut short) gives up at
// once rather than decoding made-up zeros to the end of the scan.
boolean finishMcu(j_decompress_ptr cinfo) {
    Decoder& d = decoderOf(cinfo);
    if (d.in.count < d.in.zeros) giveUp(cinfo);
    if (--d.mcusLeft == 0) finishScan(cinfo);
    return TRUE;
}

boolean decodeDcFirst(j_decompress_ptr cinfo, JBLOCKROW* mcu) {
    Decoder& d = decoderOf(cinfo);
    for (int b = 0; b < cinfo->blocks_in_MCU; ++b) {
        const int ci = cinfo->MCU_membership[b];
        const int size = decodeSymbol(cinfo, d.in, *d.dc[ci]);
        const int difference = size == 0 ? 0 : extend(d.in.take(size), size);
        const int last = d.lastDc[ci];
        if ((last >= 0 && difference > INT_MAX - last) || (last < 0 && difference < INT_MIN - last)) giveUp(cinfo);
        d.lastDc[ci] = last + difference;
        mcu[b][0][0] = JCOEF(unsigned(d.lastDc[ci]) << cinfo->Al);
    }
    return finishMcu(cinfo);
}

boolean decodeDcRefine(j_decompress_ptr cinfo, JBLOCKROW* mcu) {
    Decoder& d = decoderOf(cinfo);
    for (int b = 0; b < cinfo->blocks_in_MCU; ++b)
        if (d.in.take(1)) mcu[b][0][0] = JCOEF(mcu[b][0][0] | (1 << cinfo->Al));
    return finishMcu(cinfo);
}

boolean decodeAcFirst(j_decompress_ptr cinfo, JBLOCKROW* mcu) {
    Decoder& d = decoderOf(cinfo);
    if (d.endOfBands > 0) {
        --d.endOfBands;
        return finishMcu(cinfo);
    }
    JCOEF* block = mcu[0][0];
    BitReader& in = d.in;
    const HuffmanTable& table = *d.ac;
    const int last = cinfo->Se, shift = cinfo->Al;
    for (int k = cinfo->Ss; k <= last;) {
        in.need(16);
        const int entry = table.fastAc[in.peek(kFastBits)];
        if (entry != 0) {  // a short code with a small value: both at once
            in.drop(entry & 15);
            k += (entry >> 4) & 15;
            if (k > last) giveUp(cinfo);
            block[kNatural[k++]] = JCOEF(unsigned(entry >> 8) << shift);
            continue;
        }
        const int symbol = decodeSymbol(cinfo, in, table);
        const int run = symbol >> 4, size = symbol & 15;
        if (size != 0) {
            k += run;
            if (k > last) giveUp(cinfo);
            block[kNatural[k++]] = JCOEF(unsigned(extend(in.take(size), size)) << shift);
        } else if (run == 15) {
            k += 16;
        } else {
            d.endOfBands = (1u << run) + (run ? in.take(run) : 0) - 1;
            break;
        }
    }
    return finishMcu(cinfo);
}

// One correction bit for each coefficient of `mask` (non-zero ones), in
// order: a 1 adds the bit being refined to the coefficient's magnitude.
// The bits are as good as random, so they are applied without branches.
void correct(BitReader& in, JCOEF* block, std::uint64_t mask, int p1, int m1) {
    while (mask != 0) {
        in.need(32);
        const unsigned window = in.peek(32);
        int used = 0;
        for (; mask != 0 && used < 32; ++used) {
            const int k = std::countr_zero(mask);
            mask &= mask - 1;
            JCOEF& c = block[kNatural[k]];
            const int bit = int(window >> (31 - used)) & 1;
            const int grow = bit & int((c & p1) == 0);
            c = JCOEF(c + grow * (c >= 0 ? p1 : m1));
        }
        in.drop(used);
    }
}

std::uint64_t fromBit(int k) { return k >= 64 ? 0 : ~std::uint64_t(0) << k; }

boolean decodeAcRefine(j_decompress_ptr cinfo, JBLOCKROW* mcu) {
    Decoder& d = decoderOf(cinfo);
    BitReader& in = d.in;
    JCOEF* block = mcu[0][0];
    const int last = cinfo->Se;
    const int p1 = 1 << cinfo->Al, m1 = int(~0u << cinfo->Al);
    const std::uint64_t band = fromBit(cinfo->Ss) & ~fromBit(last + 1);
    std::uint64_t nonZero = jpeg_block::nonZeroZigzag(block) & band;
    int k = cinfo->Ss;
    if (d.endOfBands == 0) {
        while (k <= last) {
            const int symbol = decodeSymbol(cinfo, in, *d.ac);
            const int run = symbol >> 4, size = symbol & 15;
            int value = 0;
            if (size != 0) {
                if (size != 1) giveUp(cinfo);
                value = in.take(1) ? p1 : m1;
            } else if (run != 15) {
                d.endOfBands = (1u << run) + (run ? in.take(run) : 0);
                break;
            }
            // Pass the non-zero coefficients (each with its correction bit)
            // and `run` zero ones; the next zero one is the new coefficient.
            std::uint64_t zeros = ~nonZero & band & fromBit(k);
            for (int i = 0; i < run && zeros != 0; ++i) zeros &= zeros - 1;
            if (zeros == 0) {
                correct(in, block, nonZero & fromBit(k), p1, m1);
                if (value != 0) giveUp(cinfo);
                k = last + 1;
                break;
            }
            const int target = std::countr_zero(zeros);
            correct(in, block, nonZero & fromBit(k) & ~fromBit(target), p1, m1);
            if (value != 0) {
                block[kNatural[target]] = JCOEF(value);
                nonZero |= std::uint64_t(1) << target;
            }
            k = target + 1;
        }
    }
    if (d.endOfBands > 0) {
        correct(in, block, nonZero & fromBit(k), p1, m1);
        --d.endOfBands;
    }
    return finishMcu(cinfo);
}

// libjpeg checks the scan and its tables first (its own errors and
// warnings); then this decoder reads it.
void startScan(j_decompress_ptr cinfo) {
    Decoder& d = decoderOf(cinfo);
    cinfo->entropy = d.libjpeg;  // libjpeg's pass works on its own state
    d.libjpeg->start_pass(cinfo);
    cinfo->entropy = &d.pub;
    if (cinfo->restart_interval != 0 || cinfo->comps_in_scan > MAX_COMPS_IN_SCAN) giveUp(cinfo);
    d.in.begin(cinfo->src->next_input_byte, cinfo->src->bytes_in_buffer);
    d.endOfBands = 0;
    std::fill(std::begin(d.lastDc), std::end(d.lastDc), 0);
    d.mcusLeft = long(cinfo->MCUs_per_row) * long(cinfo->MCU_rows_in_scan);
    const bool dcBand = cinfo->Ss == 0, firstPass = cinfo->Ah == 0;
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
        const jpeg_component_info* component = cinfo->cur_comp_info[ci];
        if (dcBand && !firstPass) continue;  // refining DC needs no table
        const int index = dcBand ? component->dc_tbl_no : component->ac_tbl_no;
        const JHUFF_TBL* source = (dcBand ? cinfo->dc_huff_tbl_ptrs : cinfo->ac_huff_tbl_ptrs)[index];
        if (!source) giveUp(cinfo);
        buildTable(*source, d.tables[ci]);
        (dcBand ? d.dc[ci] : d.ac) = &d.tables[ci];
    }
    if (dcBand) d.pub.decode_mcu = firstPass ? decodeDcFirst : decodeDcRefine;
    else d.pub.decode_mcu = firstPass ? decodeAcFirst : decodeAcRefine;
}

}  // namespace

ProgressiveScans::ProgressiveScans() : decoder_(std::make_unique<Decoder>()) {}

ProgressiveScans::~ProgressiveScans() = default;

bool ProgressiveScans::attach(j_decompress_ptr cinfo) {
    if (!cinfo->progressive_mode || cinfo->arith_code || cinfo->data_precision != 8 || !cinfo->entropy ||
        cinfo->entropy == &decoder_->pub)
        return false;
    decoder_->libjpeg = cinfo->entropy;
    decoder_->pub.start_pass = startScan;
    decoder_->pub.decode_mcu = nullptr;
    decoder_->pub.insufficient_data = FALSE;
    cinfo->entropy = &decoder_->pub;
    return true;
}

CoefficientStore::WhenReady ProgressiveScans::attachWhenReady() {
    decoder_->gaveUp = false;
    auto attachTo = [](j_common_ptr cinfo, void* scans) {
        static_cast<ProgressiveScans*>(scans)->attach(reinterpret_cast<j_decompress_ptr>(cinfo));
    };
    return {attachTo, this};
}

bool ProgressiveScans::gaveUp() const { return decoder_->gaveUp; }

}  // namespace velmoran
