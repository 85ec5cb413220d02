#pragma once
// The rows of a zoomed or cropped picture for a writer, rendered a band at a
// time as the writer asks for them: only the source and one band are ever in
// memory, whatever the zoom. Each band rendered is reported as progress.

#include <QImage>
#include <functional>

#include "codecs/raster.h"
#include "convert/stretch_render.h"

namespace velmoran::convert {

class BandedRows : public codecs::RowSource {
public:
    // `bandBytes` bounds a band's pixel memory (at least one row).
    explicit BandedRows(const Stretch& shown, std::function<void(int percent)> progress = {},
                        std::size_t bandBytes = std::size_t(4) << 20);

    // False when the picture cannot be rendered (nothing shown, no memory).
    bool ok() const { return rows_.ok(); }
    // A raster of `written` (at most the drawn size, from its top-left)
    // whose rows come from here.
    codecs::Raster raster(QSize written);

    // Throws std::bad_alloc when a band cannot be rendered.
    const std::uint32_t* row(int y) override;

private:
    void renderBandAround(int y);

    StretchRows rows_;
    QSize drawn_;
    int bandRows_ = 1;
    int top_ = 0;
    int rendered_ = 0;  // rows rendered so far, for progress
    QImage band_;
    std::function<void(int)> progress_;
};

}  // namespace velmoran::convert
