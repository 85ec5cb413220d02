#include "jpeg/jpeg_encoder.h"

#include <turbojpeg.h>

// jpeglib.h expects FILE and size_t to be declared before it.
#include <cstdio>
#include <cstdlib>
#include <csetjmp>
#include <atomic>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "jpeg/chroma_downsampler.h"
#include "jpeg/huffman_statistics.h"
#include "jpeg/jpeg_coefficient_store.h"
#include "jpeg/scan_scripts.h"
#include "jpeg/jpeg_table_segments.h"
#include "jpeg/trellis_quantizer.h"
#include "jpeg/tuned_tables.h"

namespace velmoran {

// libjpeg reports failures through error_exit, which must not return: it
// jumps back to the setjmp in the function that called libjpeg.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Output into one growing buffer that outlives the call.
struct MemoryDestination {
    jpeg_destination_mgr pub;
    std::uint8_t* buffer = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;
};

struct JpegEncoder::State {
    jpeg_compress_struct cinfo{};
    ErrorManager errors{};
    MemoryDestination destination{};
    CoefficientStore coefficients;  // the whole picture's coefficients, kept between pictures
    HuffmanStatistics statistics;   // the symbol counts of the first pass
    TrellisQuantizer trellis;       // the DCT and quantisation when trellis quantisation is asked
    ScanScript script;              // the progressive scans of a trellis-quantised file
    std::vector<JSAMPROW> rows;

    ~State() { std::free(destination.buffer); }
};

namespace {

[[noreturn]] void errorExit(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    // libjpeg's own words ("Insufficient memory (case 10)") tell the user nothing more.
    if (cinfo->err->msg_code == JERR_OUT_OF_MEMORY)
        std::snprintf(errors->message, sizeof errors->message, "not enough memory");
    else
        cinfo->err->format_message(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

void outputNothing(j_common_ptr) {}

void initDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = d->capacity;
    d->size = 0;
}

// The buffer is full: double it, keeping what is written.
boolean growDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    const std::size_t grown = d->capacity * 2;
    auto* buffer = static_cast<std::uint8_t*>(std::realloc(d->buffer, grown));
    if (!buffer) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    d->pub.next_output_byte = buffer + d->capacity;
    d->pub.free_in_buffer = grown - d->capacity;
    d->buffer = buffer;
    d->capacity = grown;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    d->size = d->capacity - d->pub.free_in_buffer;
}

// The one place that calls libjpeg. Nothing with a destructor lives in this
// frame, so the jump back from errorExit skips no cleanup. The compressor is
// made afresh for every picture: one that computed its Huffman tables keeps
// them, and jpeg_set_defaults does not put the standard ones back.
bool compress(JpegEncoder::State& s, int width, int height, int quality, const JpegOptions& options) {
    jpeg_compress_struct* cinfo = &s.cinfo;
    cinfo->err = jpeg_std_error(&s.errors.pub);
    s.errors.pub.error_exit = errorExit;
    s.errors.pub.output_message = outputNothing;
    if (setjmp(s.errors.jump)) {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    jpeg_create_compress(cinfo);
    s.coefficients.attach(reinterpret_cast<j_common_ptr>(cinfo));
    cinfo->dest = &s.destination.pub;
    cinfo->image_width = JDIMENSION(width);
    cinfo->image_height = JDIMENSION(height);
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(cinfo);
    // TurboJPEG's choices: its quality tables, its fast DCT below quality 96
    // and the accurate one from 96, YCbCr with chroma halved both ways.
    jpeg_set_quality(cinfo, quality, TRUE);
    cinfo->dct_method = quality >= 96 ? JDCT_ISLOW : JDCT_FASTEST;
    // Trellis quantisation and its tables up to quality 95; above, where
    // every step is 1 or 2, there is nothing to gain.
    const bool trellis = options.trellis && quality <= 95;
    if (trellis) tuneQuantTables(cinfo, quality);
    jpeg_set_colorspace(cinfo, JCS_YCbCr);
    cinfo->comp_info[0].h_samp_factor = 2;
    cinfo->comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) cinfo->comp_info[c].h_samp_factor = cinfo->comp_info[c].v_samp_factor = 1;
    cinfo->optimize_coding = options.optimizedTables ? TRUE : FALSE;
    if (options.progressive && trellis) {
        s.script = fixedProgressiveScript(cinfo->num_components, quality);
        cinfo->scan_info = s.script.scans.data();
        cinfo->num_scans = int(s.script.scans.size());
    } else if (options.progressive) {
        jpeg_simple_progression(cinfo);
    }

    // The trellis encoder halves chroma with its own filter, which needs a
    // row of context above and below.
    if (trellis) askForChromaContext(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    if (trellis) {
        attachChromaDownsampler(cinfo);
    }
    const bool counting = s.statistics.attach(cinfo);
    // The trellis prices its symbols by the standard tables: with the luma
    // tables of tuned_tables.cpp, rates from the picture's own symbols (the
    // counting pass) gave a smaller SSIMULACRA 2 ratio but a larger
    // Butteraugli one (bench/run_jpeg_rd.sh).
    if (trellis) s.trellis.attach(cinfo, trellisLambda(quality));
    if (counting) writeTablesInOneSegment(cinfo);
    const std::string& exif = options.metadata.exif;
    // One APP1 marker holds at most 65533 bytes; a larger block cannot be stored.
    if (!exif.empty() && exif.size() + 6 <= 65533) {
        jpeg_write_m_header(cinfo, JPEG_APP0 + 1, unsigned(exif.size() + 6));
        for (char c : {'E', 'x', 'i', 'f', '\0', '\0'}) jpeg_write_m_byte(cinfo, c);
        for (char c : exif) jpeg_write_m_byte(cinfo, static_cast<unsigned char>(c));
    }
    const std::string& icc = options.metadata.icc;
    if (!icc.empty())
        jpeg_write_icc_profile(cinfo, reinterpret_cast<const JOCTET*>(icc.data()), unsigned(icc.size()));
    const std::string& comment = options.metadata.comment;
    if (!comment.empty() && comment.size() <= 65533)
        jpeg_write_marker(cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()), unsigned(comment.size()));
    while (cinfo->next_scanline < cinfo->image_height)
        jpeg_write_scanlines(cinfo, s.rows.data() + cinfo->next_scanline, cinfo->image_height - cinfo->next_scanline);
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return true;
}

}  // namespace

namespace {
std::atomic<bool> trellisDefault{true};
}  // namespace

bool trellisByDefault() { return trellisDefault.load(std::memory_order_relaxed); }

void setTrellisByDefault(bool on) { trellisDefault.store(on, std::memory_order_relaxed); }

JpegEncoder::JpegEncoder() : state_(std::make_unique<State>()) {
    MemoryDestination& d = state_->destination;
    d.pub.init_destination = initDestination;
    d.pub.empty_output_buffer = growDestination;
    d.pub.term_destination = termDestination;
}

JpegEncoder::~JpegEncoder() = default;

const std::uint8_t* JpegEncoder::data() const { return state_->destination.buffer; }

std::size_t JpegEncoder::size() const { return state_->destination.size; }

bool JpegEncoder::encode(const JpegPixels& pixels, int quality, const JpegOptions& options) {
    const auto [rows, width, height, pitch, bottomUp] = pixels;
    State& s = *state_;
    s.destination.size = 0;
    if (!rows || width < 1 || height < 1 || quality < 1 || quality > 100)
        return fail("invalid picture or quality");
    // Enough for any picture's coded data at once (the buffer still grows
    // if needed), reserved once so that repeated encodes do not reallocate.
    const unsigned long worst = tjBufSize(width, height, TJSAMP_420);
    if (worst == static_cast<unsigned long>(-1)) return fail("picture too large");
    const std::size_t needed =
        worst + options.metadata.exif.size() + options.metadata.icc.size() + options.metadata.comment.size() + 4096;
    if (needed > s.destination.capacity) {
        std::free(s.destination.buffer);
        s.destination.buffer = static_cast<std::uint8_t*>(std::malloc(needed));
        s.destination.capacity = s.destination.buffer ? needed : 0;
        if (!s.destination.buffer) return fail("out of memory");
    }
    try {
        s.rows.resize(std::size_t(height));
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
    for (int y = 0; y < height; ++y)
        s.rows[std::size_t(y)] = const_cast<JSAMPROW>(rows + std::ptrdiff_t(bottomUp ? height - 1 - y : y) * pitch);
    if (!compress(s, width, height, quality, options)) {
        s.destination.size = 0;
        return fail(s.errors.message);
    }
    return true;
}

}  // namespace velmoran
