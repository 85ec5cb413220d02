#pragma once
// Previews of the slow formats (WebP, AVIF, JPEG XL, PNG) made on a thread of
// their own, so the window stays responsive while one is encoded. Only the
// newest request counts: one that arrives while another is encoded replaces
// any request still waiting, and a finished preview that is no longer the
// newest is dropped before it reaches the window.

#include <QImage>
#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/picture_encoder.h"

namespace velmoran {

struct PreviewResult {
    quint64 id = 0;
    bool ok = false;
    std::vector<std::uint8_t> file;  // exactly the bytes a save writes
    QImage decoded;                  // the file as its format decodes it, RGB32
    std::string error;
};

class PreviewWorker : public QObject {
public:
    // `done` is called on the thread this object lives in, with the newest
    // request's result only.
    explicit PreviewWorker(std::function<void(PreviewResult&)> done, QObject* parent = nullptr);
    ~PreviewWorker() override;  // waits for an encode under way

    // Asks for the preview of `picture` (the whole image, which the worker
    // keeps a reference to and only reads) with `settings`; returns its id.
    quint64 request(const QImage& picture, const OutputSettings& settings);

    // The id of the newest request; results of older ones never arrive.
    quint64 newest() const { return newest_; }
    // True while the newest request's result has not arrived.
    bool busy() const { return delivered_ != newest_; }

private:
    struct Job {
        quint64 id;
        QImage picture;
        OutputSettings settings;
    };
    void run();
    void deliver(PreviewResult result);

    std::function<void(PreviewResult&)> done_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Job> waiting_;
    bool quit_ = false;
    quint64 newest_ = 0;     // on the window's thread
    quint64 delivered_ = 0;  // on the window's thread
    std::thread thread_;
};

}  // namespace velmoran
