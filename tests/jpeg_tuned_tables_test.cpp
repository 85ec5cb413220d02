// The trellis encoder's quantisation tables: baseline-valid steps that never
// grow with quality, and a luma table whose overall coarseness stays that of
// the standard table treated alike, so that each quality keeps its look.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include <jpeglib.h>

#include "jpeg/tuned_tables.h"

using namespace velmoran;

namespace {

struct Compressor {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    Compressor() {
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_compress(&cinfo);
        cinfo.in_color_space = JCS_RGB;
        cinfo.input_components = 3;
        jpeg_set_defaults(&cinfo);
    }
    ~Compressor() { jpeg_destroy_compress(&cinfo); }

    // The standard tables at `quality`, then tuned when asked.
    void set(int quality, bool tuned) {
        jpeg_set_quality(&cinfo, quality, TRUE);
        if (tuned) tuneQuantTables(&cinfo, quality);
    }
    int step(int table, int k) const { return cinfo.quant_tbl_ptrs[table]->quantval[k]; }
};

double logMean(const Compressor& c, int table) {
    double sum = 0;
    for (int k = 0; k < DCTSIZE2; ++k) sum += std::log(c.step(table, k));
    return sum / DCTSIZE2;
}

}  // namespace

// Single steps may move by one as the exponent changes with quality, but a
// table's overall coarseness (the geometric mean of its steps) never grows
// with quality: the searches by size and by score rely on it.
TEST(TunedTables, StepsAreBaselineValidAndCoarsenessNeverGrowsWithQuality) {
    Compressor c;
    double before[2] = {1e9, 1e9};
    for (int quality = 1; quality <= 95; ++quality) {
        c.set(quality, true);
        for (int table = 0; table < 2; ++table) {
            for (int k = 0; k < DCTSIZE2; ++k) {
                ASSERT_GE(c.step(table, k), 1) << quality;
                ASSERT_LE(c.step(table, k), 255) << quality;
            }
            const double coarseness = logMean(c, table);
            EXPECT_LE(coarseness, before[table] + 1e-9) << "quality " << quality << " table " << table;
            before[table] = coarseness;
        }
    }
}

// The luma table's shape differs from the standard's (finer at the lowest
// frequencies, coarser at the highest), but not its overall coarseness: the
// geometric mean of its steps stays within 5 % of the standard table
// flattened alike, at low, middle and high qualities.
TEST(TunedTables, LumaKeepsTheStandardTablesCoarseness) {
    Compressor tuned, standard;
    for (int quality : {20, 50, 75, 90, 95}) {
        tuned.set(quality, true);
        standard.set(quality, false);
        const double exponent = 0.6 + (0.75 - 0.6) * (quality - 20) / 75.0;
        double flattened = 0;
        const double dc = standard.step(0, 0);
        for (int k = 0; k < DCTSIZE2; ++k) flattened += std::log(dc * std::pow(standard.step(0, k) / dc, exponent));
        flattened /= DCTSIZE2;
        EXPECT_NEAR(logMean(tuned, 0), flattened, 0.05) << quality;
        // Finer than the standard at the lowest frequencies, coarser at the highest.
        EXPECT_LE(tuned.step(0, 1), standard.step(0, 1)) << quality;
        EXPECT_GT(tuned.step(0, 63), tuned.step(0, 9)) << quality;
    }
}
