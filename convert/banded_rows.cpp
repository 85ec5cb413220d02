#include "convert/banded_rows.h"

#include <algorithm>
#include <new>

namespace velmoran::convert {

BandedRows::BandedRows(const Stretch& shown, std::function<void(int)> progress, std::size_t bandBytes)
    : rows_(shown), drawn_(shown.drawn), progress_(std::move(progress)) {
    const std::size_t rowBytes = std::size_t(std::max(1, drawn_.width())) * 4;
    bandRows_ = int(std::clamp<std::size_t>(bandBytes / rowBytes, 1, std::size_t(std::max(1, drawn_.height()))));
}

codecs::Raster BandedRows::raster(QSize written) {
    const QSize size = written.boundedTo(drawn_);
    codecs::Raster r;
    r.width = size.width();
    r.height = size.height();
    r.source = this;
    return r;
}

// Writers go down from the top row (JPEG, GIF) or up from the bottom one
// (BMP): the band starts or ends at `y`.
void BandedRows::renderBandAround(int y) {
    const bool upwards = band_.isNull() ? y > 0 : y < top_;
    top_ = upwards ? std::max(0, y - bandRows_ + 1) : y;
    const int rows = std::min(bandRows_, drawn_.height() - top_);
    if (!rows_.render(top_, rows, band_)) {
        band_ = QImage();
        throw std::bad_alloc();
    }
    rendered_ += rows;
    if (progress_) progress_(int(std::min<qint64>(99, qint64(rendered_) * 100 / std::max(1, drawn_.height()))));
}

const std::uint32_t* BandedRows::row(int y) {
    if (band_.isNull() || y < top_ || y >= top_ + band_.height()) renderBandAround(y);
    return reinterpret_cast<const std::uint32_t*>(band_.constScanLine(y - top_));
}

}  // namespace velmoran::convert
