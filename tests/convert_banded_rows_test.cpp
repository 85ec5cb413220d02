// A zoomed or cropped picture written a band at a time: the writers get
// exactly the pixels of the whole rendered picture, whichever way they walk
// the rows, and each band is rendered once.

#include <gtest/gtest.h>

#include <QImage>

#include <vector>

#include "codecs/bmp_writer.h"
#include "codecs/gif_writer.h"
#include "codecs/jpeg_writer.h"
#include "codecs/sink.h"
#include "convert/banded_rows.h"
#include "convert/stretch_render.h"
#include "platform/raster_ops.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;
using namespace velmoran::convert;

namespace {

enum class Writer { Bmp24, Bmp4, Gif, Jpeg };

std::vector<std::uint8_t> written(Writer w, const codecs::Raster& raster) {
    codecs::MemorySink sink;
    codecs::Result r;
    switch (w) {
    case Writer::Bmp24: r = codecs::SaveAsBmp(raster, {24}, sink); break;
    case Writer::Bmp4: r = codecs::SaveAsBmp(raster, {4}, sink); break;
    case Writer::Gif: r = codecs::SaveAsGif(raster, {8}, sink); break;
    case Writer::Jpeg: r = codecs::SaveAsJpeg(raster, {85, false}, sink); break;
    }
    EXPECT_TRUE(r) << r.message;
    return sink.bytes;
}

TEST(BandedRows, WritersGetTheWholeRenderedPictureBandByBand) {
    const QImage source = test::busyPicture(61, 47);
    struct Case {
        const char* name;
        QRectF from;     // source pixels shown
        QSize drawn;     // the drawn picture
        QSize written;   // what the writer takes (the drawn size truncated)
    };
    const std::vector<Case> cases = {
        {"zoomed in 1000 %", QRectF(0, 0, 61, 47), QSize(610, 470), QSize(610, 470)},
        {"zoomed in, odd factor", QRectF(0, 0, 61, 47), QSize(201, 113), QSize(200, 112)},
        {"zoomed out 30 %", QRectF(0, 0, 61, 47), QSize(18, 14), QSize(18, 14)},
        {"fractional crop zoomed in", QRectF(7.5, 3.25, 20.7, 31.1), QSize(333, 211), QSize(333, 211)},
        {"icon from a square", QRectF(10, 12, 17.5, 17.5), QSize(32, 32), QSize(32, 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Stretch shown{source, c.from, c.drawn};
        const QImage whole = renderStretch(shown, QRect(QPoint(0, 0), c.written));
        ASSERT_FALSE(whole.isNull());
        for (Writer w : {Writer::Bmp24, Writer::Bmp4, Writer::Gif, Writer::Jpeg}) {
            SCOPED_TRACE(int(w));
            // Bands of seven rows: the rows cross band edges going down
            // (JPEG, GIF) and going up (BMP).
            std::vector<int> progress;
            BandedRows bands(shown, [&](int p) { progress.push_back(p); }, std::size_t(c.drawn.width()) * 4 * 7);
            ASSERT_TRUE(bands.ok());
            EXPECT_EQ(written(w, bands.raster(c.written)), written(w, rasterView(whole)));
            // Every band once, in order; the last one tells (almost) all is done.
            const int bandsNeeded = (c.written.height() + 6) / 7;
            EXPECT_LE(int(progress.size()), bandsNeeded + 1);
            EXPECT_GE(int(progress.size()), bandsNeeded);
            EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
            EXPECT_GE(progress.back(), 97);
        }
    }
}

TEST(BandedRows, StretchRowsMatchTheScreenRendering) {
    // The screen paints regions; the writer takes whole rows: any band of
    // rows must give the pixels of the same rows rendered as a region.
    const QImage source = test::busyPicture(23, 19);
    const Stretch shown{source, QRectF(1.5, 2.25, 17.3, 15.9), QSize(157, 149)};
    const QImage whole = renderStretch(shown, QRect(QPoint(0, 0), shown.drawn));
    StretchRows rows(shown);
    ASSERT_TRUE(rows.ok());
    QImage band;
    for (int top : {0, 5, 6, 73, 140}) {
        for (int height : {1, 4, 9}) {
            ASSERT_TRUE(rows.render(top, height, band));
            EXPECT_EQ(band, whole.copy(0, top, shown.drawn.width(), std::min(height, shown.drawn.height() - top)))
                << top << " " << height;
        }
    }
}

}  // namespace
