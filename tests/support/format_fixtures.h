#pragma once
// Pictures in today's formats, made at test time: by the libraries' own
// command-line tools (cwebp, img2webp, heif-enc, avifenc, cjxl) from a PNG
// file, and by libheif and libjpeg themselves for what the tools do not set
// (HEIF rotation and mirroring, colour profiles, CMYK inks).

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace velmoran::test {

// `image` saved as PNG (with its alpha and colour space) and turned by
// `tool` into a file whose bytes come back; `args` go before the input and
// output names ({"-o"} style tools put "-o" last). Empty when the tool fails.
QByteArray toolEncoded(const QImage& image, const QString& tool, const QStringList& args,
                       const QString& outputFlag = {});

QByteArray webpBytes(const QImage& image, bool lossless = false);  // cwebp
QByteArray animatedWebpBytes(const QImage& first, const QImage& second);  // img2webp
// avifenc; with an orientation other than 1, from a JPEG carrying it in its
// EXIF block, which avifenc turns into irot and imir boxes.
QByteArray avifBytes(const QImage& image, int orientation = 1);
QByteArray jxlBytes(const QImage& image);   // cjxl

// An 8-bit HEVC HEIF file made with libheif: the pixels of `image` stored as
// they are, with `orientation` (EXIF numbering) in its irot/imir boxes, an
// ICC profile when `icc` is given and a thumbnail at most `thumbnail` pixels
// a side when that is above 0.
QByteArray heicBytes(const QImage& image, int orientation = 1, const QByteArray& icc = {}, int thumbnail = 0,
                     int quality = 90);

// A four-component JPEG from `rgb` turned into inks by the plain formula
// (K = 1 - max(R, G, B)): CMYK or YCCK, with Adobe's segment and inverted
// inks or without either.
QByteArray cmykJpegBytes(const QImage& rgb, bool adobe, bool ycck);

// `jpeg` with an APP2 ICC_PROFILE segment carrying `icc` after its start marker.
QByteArray withIccSegment(const QByteArray& jpeg, const QByteArray& icc);

}  // namespace velmoran::test
