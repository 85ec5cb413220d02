#pragma once
// The main window's score of each preview, computed on a worker thread so
// that the preview and its size show at once. Only the latest request
// counts: a new one stops the work on an older one, and an older result that
// still arrives is dropped.

#include <QImage>
#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace velmoran {

class PreviewScorer : public QObject {
public:
    explicit PreviewScorer(QObject* parent = nullptr);
    ~PreviewScorer() override;

    // Scores `preview` against the top-left of `picture` at the preview's
    // size (both are shared, not copied). The result comes to `onScore` on
    // this object's thread; nothing when the two cannot be scored.
    void request(const QImage& picture, const QImage& preview);
    // Drops the latest request: no result comes for it.
    void cancel();

    // The latest request's result: the request's number (see requests()) and
    // the score.
    std::function<void(int request, std::optional<double> score)> onScore;
    int requests() const { return requests_; }

private:
    void work();

    struct Job {
        int number = 0;
        QImage picture, preview;
    };
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Job> pending_;
    int latest_ = 0;  // the number of the request that counts (0: none)
    bool quit_ = false;
    int requests_ = 0;  // on the owner's thread
    std::thread worker_;
};

}  // namespace velmoran
