#include "jpeg/chroma_downsampler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <jpegint.h>

namespace velmoran {

namespace {

// The 1-D taps in sixteenths over samples 2j - 1 .. 2j + 2: {-a, 8 + a, 8 + a,
// -a}. a = 2 measured best by SSIMULACRA 2 (1 and 3 within 0.5 %, 6 worse)
// and checked with Butteraugli.
constexpr int kSharpening = 2;

// A row widened to `columns` by repeating its last sample.
void copyRow(const JSAMPLE* in, JSAMPLE* out, int width, int columns) {
    std::memcpy(out, in, std::size_t(width));
    std::fill(out + width, out + columns, in[width - 1]);
}

// Rows `in[-1..2]` (the prep controller keeps one above and one below)
// into one row of `columns` samples: the vertical taps into a row padded by
// one sample on the left and repeated on the right, then the horizontal ones.
// Both loops are plain enough for the compiler to vectorise.
__attribute__((target_clones("avx2", "default"))) void halveRow(const JSAMPARRAY in, JSAMPLE* out, int width,
                                                                int columns, std::int16_t* column) {
    const int outer = -kSharpening, inner = 8 + kSharpening;
    const JSAMPLE *above = in[-1], *top = in[0], *bottom = in[1], *below = in[2];
    for (int x = 0; x < width; ++x)
        column[x + 1] = std::int16_t(outer * (above[x] + below[x]) + inner * (top[x] + bottom[x]));
    column[0] = column[1];
    for (int x = width + 1; x < 2 * columns + 3; ++x) column[x] = column[width];
    for (int j = 0; j < columns; ++j) {
        const std::int16_t* c = column + 2 * j;  // samples 2j - 1 .. 2j + 2
        const int sum = outer * (c[0] + c[3]) + inner * (c[1] + c[2]);
        out[j] = JSAMPLE(std::min(255, std::max(0, (sum + 128) >> 8)));
    }
}

void downsample(j_compress_ptr cinfo, JSAMPIMAGE input, JDIMENSION inRow, JSAMPIMAGE output, JDIMENSION outGroup) {
    const int width = int(cinfo->image_width);
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const jpeg_component_info& component = cinfo->comp_info[ci];
        const JSAMPARRAY in = input[ci] + inRow;
        const JSAMPARRAY out = output[ci] + outGroup * JDIMENSION(component.v_samp_factor);
        const int columns = int(component.width_in_blocks) * DCTSIZE;
        const int h = cinfo->max_h_samp_factor / component.h_samp_factor;
        const int v = cinfo->max_v_samp_factor / component.v_samp_factor;
        for (int row = 0; row < component.v_samp_factor; ++row) {
            if (h == 1 && v == 1) {
                copyRow(in[row], out[row], width, columns);
            } else if (h == 2 && v == 2) {
                thread_local std::vector<std::int16_t> column;
                column.resize(std::size_t(2 * columns + 4));
                halveRow(in + 2 * row, out[row], width, columns, column.data());
            } else {
                // Plain average of the h x v square.
                for (int j = 0; j < columns; ++j) {
                    int sum = 0;
                    for (int dy = 0; dy < v; ++dy)
                        for (int dx = 0; dx < h; ++dx) sum += in[v * row + dy][std::min(width - 1, h * j + dx)];
                    out[row][j] = JSAMPLE((sum + h * v / 2) / (h * v));
                }
            }
        }
    }
}

}  // namespace

void askForChromaContext(j_compress_ptr cinfo) { cinfo->smoothing_factor = 1; }

void attachChromaDownsampler(j_compress_ptr cinfo) {
    // Without the rows of context (a libjpeg built without input smoothing)
    // the filter would read outside the rows kept: libjpeg's averaging stays.
    if (cinfo->downsample->need_context_rows) cinfo->downsample->downsample = downsample;
}

}  // namespace velmoran
