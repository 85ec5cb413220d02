// The main window's perceptual score: "画质评分：87" beside the new size once
// the preview's score is known (computed on a worker thread, so the preview
// and its size show at once), and "按画质..." in the quality bar's context
// menu, which asks for a score and moves the bar to the lowest quality whose
// file reaches it.

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>

#include <cmath>

#include "app/compression_engine.h"
#include "app/frm_main.h"
#include "app/picture_score.h"
#include "app/preview_scorer.h"
#include "platform/picture_box.h"
#include "platform/ui_seam.h"

namespace velmoran {
namespace {

const QString kTitle = QStringLiteral("按画质");
const QString kReportTitle = QStringLiteral("操作报告");
const QString kScoreCaption = QStringLiteral("画质评分：");

// Puts `follower` three spaces right of `leader`, on its line.
void placeRightOf(const QLabel* leader, QLabel* follower) {
    follower->adjustSize();
    const QRect at = leader->geometry();
    follower->move(at.right() + 1 + leader->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 3, at.top());
}

// Keeps the score's label beside the new size's label when the window's
// layout moves or resizes that one.
class FollowRight : public QObject {
public:
    FollowRight(QLabel* leader, QLabel* follower) : QObject(follower), leader_(leader), follower_(follower) {
        leader->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == leader_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            placeRightOf(leader_, follower_);
        return false;
    }

private:
    QLabel* leader_;
    QLabel* follower_;
};

// The score typed in, above 0 and at most 100; nothing otherwise.
std::optional<double> typedScore(const QString& text) {
    bool ok = false;
    const double score = text.trimmed().toDouble(&ok);
    if (!ok || !(score > 0 && score <= 100)) return std::nullopt;
    return score;
}

}  // namespace

void frm_Main::connectScoreDisplay() {
    LabScore = new QLabel(LabInfo[1]->parentWidget());
    LabScore->setFont(LabInfo[1]->font());
    LabScore->setPalette(LabInfo[1]->palette());
    new FollowRight(LabInfo[1], LabScore);
    showScore(std::nullopt);

    previewScorer = new PreviewScorer(this);
    previewScorer->onScore = [this](int, std::optional<double> score) {
        previewScore = score;
        showScore(score);
    };

    mnuQualityForScore = qualityMenu->addAction(QStringLiteral("按画质..."));
    connect(mnuQualityForScore, &QAction::triggered, this, &frm_Main::askForScore);
    connect(qualityMenu, &QMenu::aboutToShow, this, [this] {
        mnuQualityForScore->setEnabled(!state.PictureFile.isEmpty() && state.NewWidth > 0 && state.NewHeight > 0);
    });
}

void frm_Main::showScore(std::optional<double> score) {
    LabScore->setText(score ? kScoreCaption + QString::number(std::lround(*score)) : QString());
    placeRightOf(LabInfo[1], LabScore);
}

void frm_Main::scorePreview(bool previewed) {
    // The last score no longer belongs to what the right pane shows.
    previewScore.reset();
    showScore(std::nullopt);
    if (!previewed) {
        previewScorer->cancel();
        return;
    }
    // The right pane holds what a save writes (with a selection, the
    // composition), the left one the pixels it was made from.
    previewScorer->request(PIC[0]->image(), PIC[1]->image());
}

void frm_Main::askForScore() {
    if (state.PictureFile.isEmpty() || state.NewWidth < 1 || state.NewHeight < 1) return;
    // With a selection the file is the composition at the selection's
    // quality, which the quality bar does not decide.
    if (state.SelectionOn || selection.ComposedQuality > 0) {
        showMessage(this, QStringLiteral("有选区时不能按画质压缩。请先取消选区，再试一次。"), kReportTitle,
                    MsgIcon::Warning);
        return;
    }
    if (!encoders::usesQuality(state.OutputFormat)) {
        showMessage(this,
                    QStringLiteral("%1 是无损格式，保留每一个像素，没有画质可调，不能按画质压缩。")
                        .arg(QString::fromUtf8(encoders::formatTitle(state.OutputFormat))),
                    kReportTitle, MsgIcon::Warning);
        return;
    }
    const QString typed = ui().inputBox(
        this, InputRequest{QStringLiteral("新图片的画质评分至少多少（0 到 100，90 几乎看不出差别）？"), kTitle,
                           QString::number(lastScoreAsked)});
    if (typed.isNull()) return;
    const std::optional<double> wanted = typedScore(typed);
    if (!wanted) {
        showMessage(this, QStringLiteral("请您输入大于 0、不大于 100 的数字！"), kReportTitle, MsgIcon::Warning);
        return;
    }
    lastScoreAsked = *wanted;

    CompressionEngine& engine = *compression;
    std::optional<QualityForScore> found;
    {
        setScreenMousePointer(MousePointer::Hourglass);
        if (state.OutputFormat == encoders::Format::Jpeg) {
            std::optional<ScoreAtQuality> known;
            if (previewScore) known = ScoreAtQuality{state.Quality, *previewScore};
            JpegDecoder decoder;
            found = qualityForScore(engine.encoder, decoder, PIC[0]->image(), state.NewWidth, state.NewHeight,
                                    *wanted, engine.jpegOptions(), known);
        } else {
            OutputSettings settings;
            settings.format = state.OutputFormat;
            settings.threads = 2;
            settings.jpeg = engine.jpegOptions();
            found = qualityForScore(engine.other, encoderPicture(), state.NewWidth, state.NewHeight, *wanted,
                                    settings);
        }
        setScreenMousePointer(MousePointer::Default);
    }
    if (found && found->reached && HSQuality[0]->value() != found->quality) {
        HSQuality[0]->setValue(found->quality);  // its change reaction makes the preview
        return;
    }
    // The search used the preview's encoder: the preview is made again.
    ShowPreview();
    if (!found)
        showMessage(this, QStringLiteral("无法给这张图片评分（新图片至少要 8 x 8 像素）。"), kReportTitle,
                    MsgIcon::Warning);
    else if (!found->reached)
        showMessage(this,
                    QStringLiteral("即使质量为 100，画质评分也只有 %1，低于 %2。")
                        .arg(std::lround(found->score))
                        .arg(*wanted),
                    kReportTitle, MsgIcon::Warning);
}

}  // namespace velmoran
