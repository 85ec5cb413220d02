// Every progressive scan script the coders try is one libjpeg takes and one
// that sends every bit of every coefficient: coded with it, a picture reads
// back to the very coefficients of its sequential coding.

#include <gtest/gtest.h>

#include <QImage>

#include "jpeg/scan_scripts.h"
#include "tests/support/libjpeg_reference.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;

namespace {

TEST(ScanScripts, EveryScriptSendsEveryCoefficientWhole) {
    const QImage picture = test::busyPicture(61, 45);  // odd size: partial blocks and MCUs
    for (const bool grey : {false, true}) {
        auto common = [&](jpeg_compress_struct& c) {
            if (grey) jpeg_set_colorspace(&c, JCS_GRAYSCALE);
            jpeg_set_quality(&c, 90, TRUE);
            c.optimize_coding = TRUE;
        };
        const auto sequential = test::libjpegCoefficients(test::libjpegBytes(picture, common));
        ASSERT_FALSE(sequential.empty());
        const std::vector<ScanScript> scripts = progressiveScripts(grey ? 1 : 3);
        EXPECT_GE(scripts.size(), 2u);
        for (std::size_t i = 0; i < scripts.size(); ++i) {
            const QByteArray file = test::libjpegBytes(picture, [&](jpeg_compress_struct& c) {
                common(c);
                c.scan_info = scripts[i].scans.data();
                c.num_scans = int(scripts[i].scans.size());
            });
            EXPECT_EQ(test::libjpegCoefficients(file), sequential) << (grey ? "grey" : "colour") << " script " << i;
        }
    }
    EXPECT_TRUE(progressiveScripts(4).empty());
}

}  // namespace
