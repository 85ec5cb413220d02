#pragma once
// Shared by the benchmarks that time the main window offscreen: a seam that
// answers the file dialog with a set name and stops at any message box, the
// process's processor time, the synthetic photo written as a JPEG file, and
// the photo opened in the window at a divisor.

#include <turbojpeg.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "app/frm_main.h"
#include "bench/bench_support.h"
#include "platform/picture_box.h"
#include "platform/ui_seam.h"

namespace bench {

class StopAtMessageSeam final : public velmoran::UiSeam {
public:
    QString next;  // the name the next file dialog returns
    velmoran::MsgAnswer message(QWidget*, const velmoran::MessageRequest& r) override {
        std::fprintf(stderr, "message box: %s\n", r.text.toLocal8Bit().constData());
        std::exit(1);
    }
    QString fileDialog(QWidget*, const velmoran::FileDialogRequest&) override { return next; }
};

// Processor time of the whole process (all threads), in milliseconds.
inline double processMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

// syntheticScene(w, h) as a quality-90 JPEG file at `path`; false when it
// cannot be encoded or written.
inline bool writeSyntheticJpeg(const QString& path, int w, int h) {
    const std::vector<std::uint32_t> px = syntheticScene(w, h);
    tjhandle c = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    bool written = tjCompress2(c, reinterpret_cast<const unsigned char*>(px.data()), w, w * 4, h, TJPF_BGRX, &out,
                               &size, TJSAMP_420, 90, 0) == 0;
    if (written) {
        QFile f(path);
        written = f.open(QIODevice::WriteOnly) &&
                  f.write(reinterpret_cast<const char*>(out), qint64(size)) == qint64(size);
    }
    tjFree(out);
    tjDestroy(c);
    return written;
}

// Shows `window` at `divisor` and opens `photo` through the seam's file
// dialog; returns the stretched picture the panes start from.
inline QImage openAtDivisor(velmoran::frm_Main& window, StopAtMessageSeam& seam, const QString& photo, int divisor) {
    window.show();
    window.HSQuality[2]->setValue(divisor);
    seam.next = photo;
    window.OpenPicture();
    QCoreApplication::processEvents();
    return window.PIC[0]->image().copy(0, 0, window.state.NewWidth, window.state.NewHeight);
}

}  // namespace bench
