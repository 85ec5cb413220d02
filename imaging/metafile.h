#pragma once
// Windows metafiles (WMF through libwmf, EMF through libemf2svg) turned into
// SVG documents that Qt SVG draws.

#include <QByteArray>
#include <QSize>

#include <string>

namespace velmoran {

enum class MetafileKind { None, Wmf, Emf };

// Recognises a metafile by its first bytes, whatever the file is called.
MetafileKind detectMetafile(const QByteArray& bytes);

enum class MetafileStatus { Ok, Truncated, Damaged };

struct MetafileSvg {
    MetafileStatus status = MetafileStatus::Ok;
    QByteArray svg;
    QSize size;  // the picture's own size in pixels at 96 dots per inch
    std::string error;
    bool ok() const { return status == MetafileStatus::Ok; }
};

MetafileSvg metafileToSvg(const QByteArray& bytes, MetafileKind kind);

// The size and status alone, from the header (EMF) or a scan of the records
// (WMF), without drawing: `svg` stays empty.
MetafileSvg metafileSize(const QByteArray& bytes, MetafileKind kind);

// Drawing a metafile's text takes the fonts of a Qt GUI application. A
// program that makes one only when it is needed sets `prepare`, which is then
// called on the drawing thread before each metafile is drawn.
void setBeforeDrawingMetafiles(void (*prepare)());
void beforeDrawingMetafile();

}  // namespace velmoran
