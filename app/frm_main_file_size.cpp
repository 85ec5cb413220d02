// The main window's compression to a file size: the context menu of the
// quality bar and its label offers "按文件大小...", which asks for the largest
// file size and moves the bar to the highest quality whose file fits.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "app/compression_engine.h"
#include "app/frm_main.h"
#include "platform/new_picture.h"
#include "platform/number_format.h"
#include "platform/picture_box.h"
#include "platform/xp_widgets.h"
#include "imaging/picture_jpeg.h"
#include "platform/ui_seam.h"

namespace velmoran {
namespace {

const QString kTitle = QStringLiteral("按文件大小");
const QString kReportTitle = QStringLiteral("操作报告");

QString sizeText(std::size_t bytes) {
    const FileSize size = fileSize(static_cast<long long>(bytes));
    return size.number() + (size.megabytes ? QStringLiteral(" MB") : QStringLiteral(" KB"));
}

// The largest file typed in KB, in bytes; nothing when it is not a positive number.
std::optional<std::size_t> typedLimit(const QString& text) {
    bool ok = false;
    const double kb = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(kb) || kb * 1024 < 1 || kb > 1e12) return std::nullopt;
    return static_cast<std::size_t>(std::floor(kb * 1024));
}

// Even quality 1 is too large: the scale divisor that should make the file
// fit, the file's size following the pixel count.
QString tooLargeText(const frm_Main& w, std::size_t quality1Bytes, std::size_t limit) {
    QString text = QStringLiteral("即使质量为 1，新图片也有 %1，超过了 %2。\n")
                       .arg(sizeText(quality1Bytes), sizeText(limit));
    if (!w.XPRadioButton1->value())
        return text + QStringLiteral("请把新图片的宽度和高度改小，或输入更大的文件大小。");
    if (w.state.ScaleDivisor >= kMaxScaleDivisor)
        return text + QStringLiteral("缩放比例已经最大，请输入更大的文件大小。");
    const double needed = w.state.ScaleDivisor * std::sqrt(double(quality1Bytes) / double(limit));
    const int divisor = std::clamp(int(std::ceil(needed)), w.state.ScaleDivisor + 1, kMaxScaleDivisor);
    return text + QStringLiteral("请把缩放比例调大（例如 %1），或输入更大的文件大小。").arg(divisor);
}

}  // namespace

void frm_Main::connectFileSizeMenu() {
    qualityMenu = new QMenu(this);
    mnuQualityForSize = qualityMenu->addAction(QStringLiteral("按文件大小..."));
    connect(mnuQualityForSize, &QAction::triggered, this, &frm_Main::askForFileSize);
    for (QWidget* target : std::initializer_list<QWidget*>{HSQuality[0], LabQuality[0]}) {
        target->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(target, &QWidget::customContextMenuRequested, this, [this, target](const QPoint& at) {
            mnuQualityForSize->setEnabled(!state.PictureFile.isEmpty() && state.NewWidth > 0 && state.NewHeight > 0);
            qualityMenu->popup(target->mapToGlobal(at));
        });
    }
}

void frm_Main::askForFileSize() {
    if (state.PictureFile.isEmpty() || state.NewWidth < 1 || state.NewHeight < 1) return;
    // With a selection the file is the composition at the selection's
    // quality, which the quality bar does not decide.
    if (state.SelectionOn || selection.ComposedQuality > 0) {
        showMessage(this, QStringLiteral("有选区时不能按文件大小压缩。请先取消选区，再试一次。"), kReportTitle,
                    MsgIcon::Warning);
        return;
    }
    if (!encoders::usesQuality(state.OutputFormat)) {
        showMessage(this, QStringLiteral("PNG 是无损格式，没有质量可调，不能按文件大小压缩。"), kReportTitle,
                    MsgIcon::Warning);
        return;
    }
    CompressionEngine& engine = *compression;
    const bool jpeg = state.OutputFormat == encoders::Format::Jpeg;
    const std::size_t shown = jpeg ? engine.previewBytes() : engine.fileCurrent ? engine.file.size() : 0;
    const QString typed = ui().inputBox(
        this, InputRequest{QStringLiteral("新图片最大多少 KB？"), kTitle,
                           QString::number(lastFileSizeKb > 0 ? lastFileSizeKb : std::max<qint64>(1, qint64(shown / 1024)))});
    if (typed.isNull()) return;
    const std::optional<std::size_t> limit = typedLimit(typed);
    if (!limit) {
        showMessage(this, QStringLiteral("请您输入大于 0 的数字（单位 KB）！"), kReportTitle, MsgIcon::Warning);
        return;
    }
    lastFileSizeKb = typed.trimmed().toDouble();

    std::optional<QualityForSize> found;
    {
        setScreenMousePointer(MousePointer::Hourglass);
        std::optional<SizeAtQuality> known;
        if (shown > 0) known = SizeAtQuality{state.Quality, shown};
        if (state.OutputFormat == encoders::Format::Jpeg) {
            found = qualityForSize(engine.encoder, PIC[0]->image(), state.NewWidth, state.NewHeight, *limit,
                                   engine.jpegOptions(), known);
        } else {
            OutputSettings settings;
            settings.format = state.OutputFormat;
            settings.threads = 2;
            settings.jpeg = engine.jpegOptions();  // the mark's bytes count too
            found = qualityWithinSize(engine.other, encoderPicture(), state.NewWidth, state.NewHeight, *limit, settings);
        }
        setScreenMousePointer(MousePointer::Default);
    }
    if (found && found->quality > 0 && HSQuality[0]->value() != found->quality) {
        HSQuality[0]->setValue(found->quality);  // its change reaction makes the preview
        return;
    }
    // The search used the preview's encoder: the preview is made again.
    ShowPreview();
    if (!found)
        showMessage(this, QStringLiteral("无法压缩这张图片。"), kReportTitle, MsgIcon::Warning);
    else if (found->quality == 0)
        showMessage(this, tooLargeText(*this, found->bytes, *limit), kReportTitle, MsgIcon::Warning);
}

}  // namespace velmoran
