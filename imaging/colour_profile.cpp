#include "imaging/colour_profile.h"

#include <QColorSpace>

#include <lcms2.h>

#include <memory>

namespace velmoran {
namespace {

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
struct TransformDeleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;

bool sixteenBit(QImage::Format f) {
    return f == QImage::Format_RGBX64 || f == QImage::Format_RGBA64 || f == QImage::Format_RGBA64_Premultiplied ||
           f == QImage::Format_Grayscale16;
}

QImage::Format eightBitFormat(const QImage& pixels) {
    return pixels.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
}

// Runs `transform` row by row from `in` to `out` (same size).
void transformRows(void* transform, const QImage& in, QImage& out) {
    for (int y = 0; y < in.height(); ++y)
        cmsDoTransform(transform, in.constScanLine(y), out.scanLine(y), cmsUInt32Number(in.width()));
}

// CMYK inks by the plain formula, for files without a profile.
QImage plainCmyk(const QImage& cmyk, bool inverted) {
    QImage out(cmyk.size(), QImage::Format_RGB32);
    if (out.isNull()) return out;
    for (int y = 0; y < cmyk.height(); ++y) {
        const uchar* in = cmyk.constScanLine(y);
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < cmyk.width(); ++x, in += 4) {
            int c = in[0], m = in[1], yellow = in[2], k = in[3];
            if (!inverted) c = 255 - c, m = 255 - m, yellow = 255 - yellow, k = 255 - k;
            dst[x] = qRgb((c * k + 127) / 255, (m * k + 127) / 255, (yellow * k + 127) / 255);
        }
    }
    return out;
}

QImage cmykToSrgb(const QImage& cmyk, bool inverted, cmsHPROFILE profile, cmsHPROFILE srgb) {
    Transform t(cmsCreateTransform(profile, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb, TYPE_BGRA_8,
                                   INTENT_PERCEPTUAL, 0));
    if (!t) return plainCmyk(cmyk, inverted);
    QImage out(cmyk.size(), QImage::Format_RGB32);
    if (out.isNull()) return out;
    out.fill(0xFFFFFFFF);  // the transform leaves the fourth byte alone
    transformRows(t.get(), cmyk, out);
    return out;
}

// RGB pixels from `profile` to sRGB: 16-bit ones at 16 bits and then
// rounded, 8-bit ones as BGRA bytes; alpha is copied.
QImage rgbToSrgb(const QImage& pixels, cmsHPROFILE profile, cmsHPROFILE srgb) {
    const bool deep = sixteenBit(pixels.format());
    const QImage::Format working = deep ? QImage::Format_RGBA64 : eightBitFormat(pixels);
    const cmsUInt32Number type = deep ? TYPE_RGBA_16 : TYPE_BGRA_8;
    Transform t(cmsCreateTransform(profile, type, srgb, type, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA));
    if (!t) return eightBitsPerChannel(pixels);
    const QImage in = pixels.format() == working ? pixels : pixels.convertToFormat(working);
    if (in.isNull()) return in;
    QImage out(in.size(), working);
    if (out.isNull()) return out;
    transformRows(t.get(), in, out);
    return deep ? eightBitsPerChannel(out) : out;
}

}  // namespace

bool isSrgbProfile(const QByteArray& icc) {
    const QColorSpace space = QColorSpace::fromIccProfile(icc);
    return space.isValid() && space == QColorSpace(QColorSpace::SRgb);
}

QImage eightBitsPerChannel(const QImage& pixels) {
    const QImage::Format f = eightBitFormat(pixels);
    // Qt rounds 16-bit values to the nearest 8-bit one (v * 255 / 65535).
    return pixels.format() == f ? pixels : pixels.convertToFormat(f);
}

QImage toSrgb(const QImage& pixels, InkModel ink, const QByteArray& icc) {
    const bool cmyk = ink != InkModel::Rgb;
    if (!cmyk && (icc.isEmpty() || isSrgbProfile(icc))) return eightBitsPerChannel(pixels);
    Profile profile(icc.isEmpty() ? nullptr : cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
    const cmsColorSpaceSignature kind = profile ? cmsGetColorSpace(profile.get()) : cmsSigRgbData;
    if (!profile || kind != (cmyk ? cmsSigCmykData : cmsSigRgbData))
        return cmyk ? plainCmyk(pixels, ink == InkModel::CmykInverted) : eightBitsPerChannel(pixels);
    Profile srgb(cmsCreate_sRGBProfile());
    if (cmyk) return cmykToSrgb(pixels, ink == InkModel::CmykInverted, profile.get(), srgb.get());
    return rgbToSrgb(pixels, profile.get(), srgb.get());
}

}  // namespace velmoran
