#include "app/preview_worker.h"

#include <QMetaObject>

#include "app/preview_decoder.h"

namespace velmoran {

PreviewWorker::PreviewWorker(std::function<void(PreviewResult&)> done, QObject* parent)
    : QObject(parent), done_(std::move(done)), thread_([this] { run(); }) {}

PreviewWorker::~PreviewWorker() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        waiting_.reset();
    }
    wake_.notify_all();
    thread_.join();
}

quint64 PreviewWorker::request(const QImage& picture, const OutputSettings& settings) {
    {
        std::lock_guard lock(mutex_);
        waiting_ = Job{++newest_, picture, settings};  // a request not yet started is dropped
    }
    wake_.notify_all();
    return newest_;
}

void PreviewWorker::run() {
    PictureEncoder encoder;  // kept from preview to preview
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || waiting_.has_value(); });
            if (quit_) return;
            job = std::move(*waiting_);
            waiting_.reset();
        }
        PreviewResult result;
        result.id = job.id;
        const int width = job.settings.format == encoders::Format::Jpeg ? 0 : job.picture.width();
        result.ok = width > 0 && encoder.encode(job.picture, job.picture.width(), job.picture.height(), job.settings);
        if (result.ok) {
            result.file.assign(encoder.data(), encoder.data() + encoder.size());
            result.decoded = decodePreview(job.settings.format, result.file.data(), result.file.size());
            result.ok = !result.decoded.isNull();
            if (!result.ok) result.error = "the file does not decode";
        } else {
            result.error = encoder.error();
        }
        job.picture = QImage();  // let go of the window's picture on this thread already
        QMetaObject::invokeMethod(this, [this, r = std::move(result)]() mutable { deliver(std::move(r)); },
                                  Qt::QueuedConnection);
    }
}

void PreviewWorker::deliver(PreviewResult result) {
    if (result.id != newest_) return;  // stale: a newer request is on its way
    delivered_ = result.id;
    done_(result);
}

}  // namespace velmoran
