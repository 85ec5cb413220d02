// The main window's picture compression steps: opening a picture at its new
// size, the compressed preview and saving the new picture.

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <optional>

#include "app/compression_engine.h"
#include "app/frm_main.h"
#include "app/frm_main_selection.h"
#include "app/mark_settings.h"
#include "app/output_format_choice.h"
#include "app/picture_score.h"
#include "app/preview_worker.h"
#include "app/scroll_panes.h"
#include "app/shape_controls.h"
#include "codecs/sink.h"
#include "imaging/failure_text.h"
#include "imaging/file_names.h"
#include "imaging/picture_formats.h"
#include "imaging/picture_jpeg.h"
#include "jpeg/output_marker.h"
#include "platform/disk_paths.h"
#include "platform/new_picture.h"
#include "platform/number_format.h"
#include "platform/os_dialog.h"
#include "platform/picture_box.h"
#include "platform/ui_seam.h"
#include "platform/xp_widgets.h"

namespace velmoran {
namespace {

const QString kReportTitle = QStringLiteral("操作报告");
const QString kOpenTitle = QStringLiteral("打开图像文件");
const QString kOpenFilter =
    QStringLiteral("Pics bmp,jpg,gif,ico,cur,wmf,emf,png,tif,webp,heic,avif,jxl|") +
    withTodaysPictureNames(QStringLiteral("*.bmp;*.jpg;*.gif;*.ico;*.cur;*.wmf;*.emf"));
const QString kNotANumber = QStringLiteral("请您输入有效数字！");

CompressionEngine& engineOf(frm_Main& w) {
    if (!w.compression) w.compression = new CompressionEngine(&w);
    return *w.compression;
}

// The folder part of a path, up to and including its last "/".
QString folderOf(const QString& path) { return path.left(path.lastIndexOf(QLatin1Char('/')) + 1); }

void report(frm_Main& w, const QString& text) { showMessage(&w, text, kReportTitle, MsgIcon::Warning); }

// A new picture this large takes seconds and much memory: the user is asked first.
constexpr qint64 kHugePixels = 100'000'000;
// Bytes a new picture holds per pixel: itself and its preview, 32 bits each.
constexpr qint64 kBytesHeldPerPixel = 8;

bool isHugeNewPicture(QSize size) { return qint64(size.width()) * size.height() > kHugePixels; }

bool askHugeNewPicture(frm_Main& w, QSize size) {
    const qint64 pixels = qint64(size.width()) * size.height();
    const qint64 megabytes = (pixels * kBytesHeldPerPixel + (1 << 20) - 1) >> 20;
    const QString question = QStringLiteral("新图片将有约 %1 百万像素，需要约 %2 MB 内存。是否继续？")
                                 .arg(roundHalfEven(pixels / 1e6))
                                 .arg(megabytes);
    if (showMessage(&w, question, kReportTitle, MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes) return false;
    // The box is gone: the window is painted again where it stood, under the
    // hourglass, before the seconds of work begin.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    w.repaint();
    return true;
}

// The custom size typed into the two boxes; reports the first unusable one.
bool readCustomSize(frm_Main& w, SizeRequest& request) {
    const std::pair<QLineEdit*, QString> sides[2] = {{w.Text_w, QStringLiteral("宽度")},
                                                     {w.Text_h, QStringLiteral("高度")}};
    double* values[2] = {&request.width, &request.height};
    for (int i = 0; i < 2; ++i) {
        const QString text = sides[i].first->text();
        switch (checkCustomSide(text, values[i])) {
        case CustomSizeCheck::Ok: continue;
        case CustomSizeCheck::NotANumber: report(w, kNotANumber); return false;
        case CustomSizeCheck::TooSmall:
        case CustomSizeCheck::TooLarge:
            report(w, QStringLiteral("新图片的%1必须在 1 到 %2 像素之间，现在是“%3”。")
                          .arg(sides[i].second)
                          .arg(kMaxNewSide)
                          .arg(text.trimmed()));
            return false;
        }
    }
    const QSize pixels = newPixelSize(QSizeF(request.width, request.height), true);
    if (!newSizeFits(pixels)) {
        report(w, QStringLiteral("新图片太大（%1 x %2 像素），最多只能有 %3 万像素。")
                      .arg(pixels.width())
                      .arg(pixels.height())
                      .arg(kMaxPicturePixels / 10000));
        return false;
    }
    return !isHugeNewPicture(pixels) || askHugeNewPicture(w, pixels);
}

void enableAfterOpening(frm_Main& w) {
    w.cmdSave_Show->setEnabled(true);
    w.cmdSave->setEnabled(true);
    w.mnuFileOPS[1]->setEnabled(true);
    w.mnuFileOPS[3]->setEnabled(true);
    w.mnuSelect->setEnabled(true);
    for (QToolButton* b : w.optSelect) b->setEnabled(true);
}

// A new picture ends any selection: no outline or lasso line stays and no
// tool stays pressed.
void clearSelection(frm_Main& w) {
    w.state.SelectionOn = false;
    SelectionContext c = w.selectionContext();
    clearOutlines(c);
    w.PIC[0]->setMousePointer(MousePointer::Default);
    w.optSelect[4]->setChecked(true);
    w.optSelect[4]->setChecked(false);
}

// Stretching to a new picture this large takes a second or more: a bar over
// the left pane shows how far it has come, under the hourglass.
constexpr qint64 kStretchBarPixels = 16'000'000;

class StretchBar {
public:
    explicit StretchBar(frm_Main& w) : bar_(&w) {
        bar_.setObjectName(QStringLiteral("stretchProgress"));
        const QPoint at = w.picC[0]->mapTo(&w, QPoint(0, 0));
        const QSize pane = w.picC[0]->size();
        bar_.setGeometry(at.x() + pane.width() / 4, at.y() + pane.height() / 2 - 12, pane.width() / 2, 24);
        bar_.setFormat(QStringLiteral("正在生成新图片…… %p%"));
        bar_.hide();
    }
    // Painted at once, at most every 100 ms: the stretch runs on this thread.
    void show(int done, int rows) {
        const int percent = rows > 0 ? int(qint64(done) * 100 / rows) : 0;
        if (bar_.isVisible() && (percent == bar_.value() || sincePainted_.elapsed() < 100)) return;
        bar_.setValue(percent);
        if (!bar_.isVisible()) {
            bar_.show();
            bar_.raise();
        }
        bar_.repaint();
        sincePainted_.start();
    }

private:
    QProgressBar bar_;
    QElapsedTimer sincePainted_;
};

// An icon file holds several pictures and the largest opens: the label says so.
QString iconEntryNote(int entries) {
    return entries > 1 ? QStringLiteral("  （图标中最大的一幅，共 %1 幅）").arg(entries) : QString();
}

// The common steps for `path`. Nothing changes unless the picture could be
// read and stretched to a usable size.
void showPicture(frm_Main& w, const QString& path) {
    SizeRequest request;
    request.custom = !w.XPRadioButton1->value();
    request.scaleDivisor = w.state.ScaleDivisor;
    // Transparency is kept for the formats that hold it (the pane shows it
    // over its own colour); JPEG takes the picture flattened on white.
    request.load.keepAlpha = encoders::takesAlpha(w.state.OutputFormat);
    if (request.custom && !readCustomSize(w, request)) return;

    std::optional<StretchBar> bar;
    const QSize custom = newPixelSize(QSizeF(request.width, request.height), true);
    if (request.custom && qint64(custom.width()) * custom.height() >= kStretchBarPixels) {
        bar.emplace(w);
        request.progress = [&bar](int done, int rows) { bar->show(done, rows); };
    }
    CompressionEngine& engine = engineOf(w);
    NewPicture picture = makeNewPicture(engine.loader, path, request);
    bar.reset();
    if (!picture.ok()) {
        report(w, picture.source.message.isEmpty() ? QStringLiteral("内存不足，无法按这个大小显示图片。")
                                                   : picture.source.message);
        return;
    }

    engine.mark = outputMarker(markSettings(request, false));
    MainState& s = w.state;
    s.PictureFile = path;
    s.LastFolder = folderOf(path);
    s.OriginalWidth = picture.source.size.width();
    s.OriginalHeight = picture.source.size.height();
    s.TargetWidth = picture.target.width();
    s.TargetHeight = picture.target.height();
    s.PictureTransparent = picture.source.transparent;
    w.PIC[0]->setPicture(picture.image);
    SetupScrollPane(w.picC[0], w.PIC[0], w.HS[0], w.VS[0]);

    const qint64 bytes = std::max<qint64>(fileBytes(path), 0);
    s.OriginalSize = fileSize(bytes).value();
    s.NewWidth = static_cast<int>(roundHalfEven(w.PIC[0]->Width()));
    s.NewHeight = static_cast<int>(roundHalfEven(w.PIC[0]->Height()));
    w.setLabInfo(0, originalInfoText(bytes, picture.source.size.width(), picture.source.size.height()) +
                        iconEntryNote(picture.source.entries));

    enableAfterOpening(w);
    // The selection mask is made at the picture's size when a selection is
    // drawn; until then it holds no memory.
    w.picBack->Move(w.picBack->Left(), w.picBack->Top(), 0, 0);
    w.setWindowTitle(shownName(path));
    // The selection ends before the preview, which then shows the new picture
    // whole rather than through the last picture's mask.
    clearSelection(w);
    w.ShowPreview();
    QCoreApplication::processEvents();
}

QString newSizeCaption(const frm_Main& w, const QString& size) {
    return QStringLiteral("新图片大小：=") + size + QString::number(w.state.NewWidth) + QStringLiteral(" x") +
           QString::number(w.state.NewHeight);
}

// Region quality is a JPEG matter: with another format the note says so.
QString regionNote(const frm_Main& w) {
    return w.state.SelectionOn && w.state.OutputFormat != encoders::Format::Jpeg
               ? QStringLiteral("  （选区质量只适用于 JPEG 格式，%1 不能分区域压缩）")
                     .arg(QString::fromUtf8(encoders::formatTitle(w.state.OutputFormat)))
               : QString();
}

OutputSettings previewSettings(const frm_Main& w) {
    OutputSettings s;
    s.format = w.state.OutputFormat;
    s.quality = w.state.Quality;
    s.threads = 2;
    if (w.compression) s.jpeg = w.compression->jpegOptions();  // the mark, which the other formats carry too
    return s;
}

// A finished preview of another format: the right pane and the size label show its file.
void takeOtherPreview(frm_Main& w, PreviewResult& result) {
    CompressionEngine& engine = engineOf(w);
    if (result.ok) {
        w.PIC[1]->setPicture(result.decoded);
        engine.file = std::move(result.file);
        engine.fileCurrent = true;
        engine.lastSize = fileSize(static_cast<long long>(engine.file.size()));
    } else {
        w.PIC[1]->clearPicture();
        engine.file.clear();
        engine.fileCurrent = false;
    }
    w.state.NewSize = engine.lastSize.value();
    w.setLabInfo(1, newSizeCaption(w, engine.lastSize.number() + engine.lastSize.unitPart()) + regionNote(w));
    // A lossy file's score, as for JPEG: the picture it decodes to, scored on
    // the scorer's thread after the size shows. A lossless one keeps every pixel.
    w.scorePreview(result.ok && scoreSearchApplies(previewSettings(w)));
    SetupScrollPane(w.picC[1], w.PIC[1], w.HS[1], w.VS[1]);
}

// Another format's preview is asked of the worker; until it comes the pane
// keeps the last preview and the label says it is being made again.
void requestOtherPreview(frm_Main& w) {
    CompressionEngine& engine = engineOf(w);
    if (!engine.worker)
        engine.worker = new PreviewWorker([&w](PreviewResult& r) { takeOtherPreview(w, r); }, &engine);
    w.selection.ComposedQuality = 0;
    unloadLassoAfterPreview(w);
    engine.fileCurrent = false;
    engine.worker->request(w.encoderPicture().copy(0, 0, w.state.NewWidth, w.state.NewHeight), previewSettings(w));
    w.setLabInfo(1, newSizeCaption(w, QStringLiteral("（正在重新计算）")) + regionNote(w));
}

// The file of another format for the current settings: the preview's when it
// is current, else encoded now.
bool otherFormatFile(frm_Main& w, const std::uint8_t*& data, std::size_t& size) {
    CompressionEngine& engine = engineOf(w);
    if (engine.fileCurrent) {
        data = engine.file.data(), size = engine.file.size();
        return true;
    }
    if (!engine.other.encode(w.encoderPicture(), w.state.NewWidth, w.state.NewHeight, previewSettings(w)))
        return false;
    data = engine.other.data(), size = engine.other.size();
    return true;
}

// Why a save failed, for the user.
QString saveFailureReason(const QString& path, const codecs::Result& result) {
    const QFileInfo folder(folderOf(path).isEmpty() ? QStringLiteral(".") : folderOf(path));
    if (!folder.exists()) return QStringLiteral("文件夹“%1”不存在。").arg(QDir::toNativeSeparators(folder.filePath()));
    if (isFolderPath(path)) return QStringLiteral("已有同名的文件夹。");
    if (!folder.isWritable()) return QStringLiteral("没有写入这个文件夹的权限。");
    return QStringLiteral("写入失败（%1）。").arg(writeFailureText(result));
}

}  // namespace

void frm_Main::OpenPicture() {
    // The dialog works on a copy: a cancel keeps the opened picture and its name.
    QString chosen = state.PictureFile;
    OSDialog dialog;
    dialog.ShowOpen(chosen, kOpenTitle, kOpenFilter, state.LastFolder, QString(), this);
    if (chosen.isEmpty()) return;
    // The hourglass comes after the dialog, so that it does not stand over it.
    ScreenHourglass hourglass;
    showPicture(*this, chosen);
}

void frm_Main::OpenPictureFile(const QString& path) {
    ScreenHourglass hourglass;
    showPicture(*this, path);
}

void frm_Main::ReloadPicture() {
    if (state.PictureFile.isEmpty()) return;
    ScreenHourglass hourglass;
    showPicture(*this, state.PictureFile);
}

void frm_Main::ShowPreview() {
    // Nothing opened: nothing to compress, the labels keep their start texts.
    if (state.PictureFile.isEmpty() || state.NewWidth < 1 || state.NewHeight < 1) return;
    if (state.OutputFormat != encoders::Format::Jpeg) {
        scorePreview(false);  // the last score goes; the new file's comes after its preview
        requestOtherPreview(*this);
        return;
    }
    ScreenHourglass hourglass;
    CompressionEngine& engine = engineOf(*this);
    engine.fileCurrent = false;
    // The preview is encoded in memory: its bytes are what a save writes.
    bool previewed = engine.makePreview(PIC[0]->image(), state.NewWidth, state.NewHeight, state.Quality);
    if (previewed) PIC[1]->setPicture(engine.preview);
    selection.ComposedQuality = 0;
    unloadLassoAfterPreview(*this);
    // An armed tool: the selected area at its own quality, through the mask.
    if (previewed && state.SelectionOn) previewed = composeSelectedArea(*this, engine);
    if (previewed) {
        engine.lastSize = fileSize(static_cast<long long>(engine.previewBytes()));
    } else {
        // As for a preview file that could not be written: an empty pane, the
        // last size beside the current dimensions.
        PIC[1]->clearPicture();
    }
    state.NewSize = engine.lastSize.value();
    setLabInfo(1, newSizeCaption(*this, engine.lastSize.number() + engine.lastSize.unitPart()));
    scorePreview(previewed);
    SetupScrollPane(picC[1], PIC[1], HS[1], VS[1]);
}

const QImage& frm_Main::encoderPicture() const {
    const QImage& kept = PIC[0]->picture();
    return kept.hasAlphaChannel() ? kept : PIC[0]->image();
}

void frm_Main::OutputFormat_Change() {
    const bool alphaBefore = encoders::takesAlpha(state.OutputFormat);
    state.OutputFormat = formatAt(cboFormat->currentIndex());
    // A transparent picture is made again: kept transparent, or flattened on white for JPEG.
    if (state.PictureTransparent && alphaBefore != encoders::takesAlpha(state.OutputFormat)) ReloadPicture();
    else ShowPreview();
}

void frm_Main::SaveNewPicture() {
    if (state.PictureFile.isEmpty() || state.NewWidth < 1 || state.NewHeight < 1) {
        report(*this, QStringLiteral("还没有打开图片。请先用“打开图片”打开一张图片，再保存新图片。"));
        return;
    }
    const encoders::Format format = state.OutputFormat;
    const QString saveTitle = QStringLiteral("Save ") + QString::fromUtf8(encoders::formatTitle(format));
    QString chosen = state.SaveFile;
    OSDialog dialog;
    dialog.ShowSave(chosen, saveTitle, saveFilterFor(format), state.LastFolder, QString(), this, true);
    if (chosen.isEmpty()) {
        state.SaveFile.clear();  // a cancel empties the name the dialog works on
        return;
    }
    QString final = chosen;
    EnsureExtension(final, QString::fromLatin1(encoders::formatName(format)));
    // The dialog asked about the name it returned; a name that only now got
    // its ".jpg" is asked about here.
    if (final != chosen && pathExists(final) &&
        showMessage(this, QStringLiteral("文件“%1”已经存在。\n要替换它吗？").arg(shownName(final)),
                    saveTitle, MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    ScreenHourglass hourglass;
    if (format != encoders::Format::Jpeg) {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        codecs::Result saved = codecs::Result::failure(codecs::Status::InvalidArgument, "cannot encode");
        if (otherFormatFile(*this, data, size))
            saved = codecs::writeFileAtomically(fileNameBytes(final).toStdString(), data, size);
        if (!saved)
            report(*this, QStringLiteral("无法保存新图片“%1”：%2")
                              .arg(shownName(final), saveFailureReason(final, saved)));
        return;
    }
    // The picture and quality of the last preview: with a selection the
    // composition in the right pane, so the file is always the previewed one.
    const bool composed = selection.ComposedQuality > 0;
    CompressionEngine& engine = engineOf(*this);
    const codecs::Result saved =
        SavePictureAsJpeg(engine.encoder, final, composed ? selection.ComposedQuality : state.Quality,
                          composed ? PIC[1]->image() : PIC[0]->image(), state.NewWidth, state.NewHeight,
                          engine.jpegOptions());
    if (!saved) {
        // The dialogs keep starting where the last save succeeded: a folder
        // that could not be written to (missing, /proc) is not offered again.
        report(*this, QStringLiteral("无法保存新图片“%1”：%2")
                          .arg(shownName(final), saveFailureReason(final, saved)));
        return;
    }
    state.SaveFile = final;
    state.LastFolder = folderOf(final);
}

void frm_Main::Text_LostFocus(QLineEdit* box) {
    if (checkCustomSide(box->text()) != CustomSizeCheck::NotANumber) return;
    showMessage(this, kNotANumber, kReportTitle);
    box->setFocus();
}

}  // namespace velmoran
