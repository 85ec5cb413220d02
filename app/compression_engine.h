#pragma once
// What the main window keeps between pictures and previews: the loader and the
// JPEG encoder and decoder with their buffers. Fresh memory is slow to touch,
// so every preview reuses the memory of the one before.

#include <QImage>
#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/number_format.h"
#include "imaging/picture_loader.h"
#include "imaging/turbo_jpeg.h"
#include "app/picture_encoder.h"

namespace velmoran {

class PreviewWorker;

class CompressionEngine : public QObject {
public:
    explicit CompressionEngine(QObject* parent = nullptr) : QObject(parent) {}

    // Encodes the top-left `width` x `height` pixels of `picture` at
    // `quality`, exactly as a save writes them, and decodes the result into
    // `preview`. False when either step fails.
    bool makePreview(const QImage& picture, int width, int height, int quality);

    // The encoded bytes of the last preview.
    std::size_t previewBytes() const { return encoder.size(); }

    // The JPEG options of every file the window makes (preview, save, the
    // searches): the mark of the new picture's size settings, and the
    // encoder the window's menu chose (read when asked).
    JpegOptions jpegOptions() const;

    std::string mark;  // jpeg/output_marker.h's text for the shown picture's size settings
    PictureLoader loader;
    JpegEncoder encoder;
    JpegDecoder decoder;
    QImage preview;     // the last preview as decoded
    FileSize lastSize;  // of the last preview that could be made

    // The other output formats: their previews come from a worker thread
    // (made at the first one); `file` is the last preview's file, `fileCurrent`
    // says it is the file of the newest settings.
    PreviewWorker* worker = nullptr;  // a child of the engine
    std::vector<std::uint8_t> file;
    bool fileCurrent = false;
    PictureEncoder other;  // a save or size search of another format, when no current preview has it

private:
    // The buffer the next preview is decoded into: the one before the last,
    // which the pane has let go of by then, so it is overwritten in place
    // rather than copied away from the pane that shows it.
    QImage spare_;
};

}  // namespace velmoran
