#pragma once
// Small pictures made in the tests themselves: metafiles written byte by
// byte, JPEG files with an EXIF orientation, marked pictures that show flips.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

namespace velmoran::test {

// A 100 x 50 picture (at 96 dpi): white, with the left half red. As a
// placeable WMF and as an EMF.
QByteArray tinyWmf();
QByteArray tinyEmf();

// A GIF of two frames; the first is left half red, right half blue, the
// second all green.
QByteArray twoFrameGif(int width, int height);

// `image` as JPEG file bytes (Qt's writer); with `orientation` other than 1
// an EXIF block right after the start marker records it.
QByteArray jpegBytes(const QImage& image, int quality = 95, int orientation = 1);
// A PNG file of `image`, with an eXIf chunk giving `orientation` when not 1.
QByteArray pngBytes(const QImage& image, int orientation = 1);

// RGB32 picture: left half red, right half blue, the top-left 25% x 25%
// green. Any flip, turn or red/blue swap changes the colour at a known spot.
QImage markedPicture(int width, int height);

// A PNG file with the given header fields and right checksums, whose tiny
// data chunk does not hold the pixels the header declares: its size can be
// read, its pixels cannot be decoded.
QByteArray pngDeclaring(quint32 width, quint32 height, int depth = 8, int colour = 2);

// True when `text` holds a word of Latin letters other than those in
// `allowed` (format names, say): a message meant to be Chinese that is not.
bool hasLatinWords(const QString& text, const QStringList& allowed);

// Detail that makes the JPEG quality matter: a gradient under a fine pattern.
QImage busyPicture(int width, int height);

// Something like a photograph, the same for the same seed: soft shaded
// discs of many colours over a sky-like gradient, with grain and a few hard
// edges, so that JPEG's losses grow steadily as the quality falls.
QImage photoLikePicture(int width, int height, unsigned seed = 1);

// Writes `bytes` to `path`; false on failure.
bool writeBytes(const QString& path, const QByteArray& bytes);

// The bytes of the file at `path`; empty when it cannot be read.
QByteArray readBytes(const QString& path);

// True when the colours are within `tolerance` on each channel.
bool near(QColor a, QColor b, int tolerance = 40);

}  // namespace velmoran::test
