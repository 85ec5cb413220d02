/*
 * Turns a picture file into a picture of a requested size, and reports a size that cannot be made
 * in the same form as a failed read. A request becomes a size in two steps: targetSize gives it in
 * fractions of a pixel, and newPixelSize rounds it and answers an empty size when it is out of
 * range. makeNewPictureInto hands both steps to the loader as a callback and repeats them on the
 * size the loader reports, then takes the read image over or resamples it.
 */
#include "platform/new_picture.h"

#include <QDir>

#include <algorithm>
#include <cmath>

#include "platform/number_format.h"
#include "imaging/resample.h"

namespace velmoran {

// The limits apply to the rounded number: 0.5 becomes 0 and is TooSmall, while 30000.5 becomes
// 30000 and passes. `value` receives the unrounded number even when a limit refuses it, and stays
// untouched for NotANumber.
CustomSizeCheck checkCustomSide(const QString& text, double* value) {
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number)) return CustomSizeCheck::NotANumber;
    if (value) *value = number;
    const long long pixels = roundHalfEven(number);
    if (pixels < 1) return CustomSizeCheck::TooSmall;
    if (pixels > kMaxNewSide) return CustomSizeCheck::TooLarge;
    return CustomSizeCheck::Ok;
}

// For a 4000 x 3000 picture in an 800 x 800 box, 800 * 3000 <= 800 * 4000, so the width limits and
// the height becomes 3000 * 800 / 4000 = 600. An empty picture or box gives an empty size.
QSize fitWithin(QSize own, QSize box) {
    if (own.isEmpty() || box.isEmpty()) return {};
    if (own.width() <= box.width() && own.height() <= box.height()) return own;
    // Width limits when box.w / own.w <= box.h / own.h, compared without division.
    if (qint64(box.width()) * own.height() <= qint64(box.height()) * own.width())
        return QSize(box.width(),
                     int(std::max(1LL, roundHalfEven(double(own.height()) * box.width() / own.width()))));
    return QSize(int(std::max(1LL, roundHalfEven(double(own.width()) * box.height() / own.height()))), box.height());
}

QSizeF targetSize(QSize own, const SizeRequest& request) {
    if (request.custom) return QSizeF(request.width, request.height);
    if (request.fit)
        return QSizeF(fitWithin(own, QSize(int(roundHalfEven(request.width)), int(roundHalfEven(request.height)))));
    const double divisor = request.scaleDivisor;
    return QSizeF(own.width() / divisor, own.height() / divisor);
}

QSize newPixelSize(QSizeF target, bool custom) {
    long long w = roundHalfEven(target.width()), h = roundHalfEven(target.height());
    // A 3 x 2 picture divided by 5 is 0.6 x 0.4, rounds to 1 x 0 and is raised to 1 x 1. A custom
    // side of 0 is not raised and is refused below.
    if (!custom) {
        w = std::max(w, 1LL);
        h = std::max(h, 1LL);
    }
    if (w < 1 || h < 1 || w > kMaxNewSide * 10LL || h > kMaxNewSide * 10LL) return {};
    return QSize(int(w), int(h));
}

namespace {

// A picture that opened but whose new size cannot be made, with the reason.
LoadedPicture sizeRefusal(const QString& path, QSizeF target) {
    const long long w = roundHalfEven(target.width()), h = roundHalfEven(target.height());
    const bool small = w < 1 || h < 1;
    // QSize holds ints, so the long long sides are clamped here; the texts below show them
    // unclamped.
    LoadedPicture out = loadFailure(path, LoadError::TooLarge, QSize(int(std::clamp(w, 0LL, 2147483647LL)),
                                                                    int(std::clamp(h, 0LL, 2147483647LL))));
    const QString size = QStringLiteral("%1 x %2").arg(w).arg(h);
    out.why = small ? QStringLiteral("缩放后的图片没有像素（%1）。").arg(size)
                    : QStringLiteral("缩放后的图片太大（%1 像素）。").arg(size);
    out.message = QStringLiteral("无法打开图片“%1”：%2").arg(QDir::toNativeSeparators(path), out.why);
    out.reason = (small ? "no pixels after scaling (" : "too large after scaling (") + std::to_string(w) + " x " +
                 std::to_string(h) + ")";
    return out;
}

}  // namespace

NewPicture makeNewPicture(PictureLoader& loader, const QString& path, const SizeRequest& request) {
    NewPicture out;
    makeNewPictureInto(loader, path, request, out);
    return out;
}

void makeNewPictureInto(PictureLoader& loader, const QString& path, const SizeRequest& request, NewPicture& out) {
    // A buffer shared with the loader (a picture used at its own size last
    // time) is let go of rather than copied on the first write.
    QImage reuse = std::move(out.image);
    if (!reuse.isDetached()) reuse = QImage();
    out = NewPicture();
    out.source = loader.load(
        path, [&](QSize own) { return newPixelSize(targetSize(own, request), request.custom); }, request.load);
    if (!out.source.ok()) return;
    out.target = targetSize(out.source.size, request);
    out.size = newPixelSize(out.target, request.custom);
    if (out.size.isEmpty()) {
        out.source = sizeRefusal(path, out.target);
        return;
    }
    // At its own size the picture is used as it was read, without a copy.
    const QImage& read = out.source.image;
    if (read.size() == out.size &&
        (read.format() == QImage::Format_RGB32 || (request.load.keepAlpha && read.hasAlphaChannel()))) {
        // Moving leaves `source.image` null, so `out.image` does not share its pixels with it.
        out.image = std::move(out.source.image);
        return;
    }
    out.image = std::move(reuse);
    if (!resampleInto(out.source.image, out.size, out.image, request.load.keepAlpha, request.progress)) {
        out.image = QImage();
        out.source = loadFailure(path, LoadError::OutOfMemory);
        return;
    }
    out.source.image = QImage();  // lets the loader reuse its buffer
}

}  // namespace velmoran
