#include "app/preview_scorer.h"

#include <QMetaObject>

#include "app/picture_score.h"

namespace velmoran {

PreviewScorer::PreviewScorer(QObject* parent) : QObject(parent), worker_([this] { work(); }) {}

PreviewScorer::~PreviewScorer() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        latest_ = 0;  // stops a score under way
    }
    wake_.notify_all();
    worker_.join();
}

void PreviewScorer::request(const QImage& picture, const QImage& preview) {
    const int number = ++requests_;
    {
        std::lock_guard lock(mutex_);
        pending_ = Job{number, picture, preview};
        latest_ = number;
    }
    wake_.notify_all();
}

void PreviewScorer::cancel() {
    std::lock_guard lock(mutex_);
    pending_.reset();
    latest_ = 0;
}

void PreviewScorer::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || pending_; });
            if (quit_) return;
            job = std::move(*pending_);
            pending_.reset();
        }
        auto current = [this, number = job.number] {
            std::lock_guard lock(mutex_);
            return latest_ == number;
        };
        const std::optional<double> score =
            pictureScore(job.picture, job.preview.width(), job.preview.height(), job.preview,
                         [&current](double) { return current(); });
        // The images are let go of here, before the owner hears of the result.
        job = Job{job.number, {}, {}};
        if (!current()) continue;
        QMetaObject::invokeMethod(
            this,
            [this, number = job.number, score] {
                // Checked again on the owner's thread: a request made or
                // cancelled since wins.
                {
                    std::lock_guard lock(mutex_);
                    if (latest_ != number) return;
                }
                if (onScore) onScore(number, score);
            },
            Qt::QueuedConnection);
    }
}

}  // namespace velmoran
