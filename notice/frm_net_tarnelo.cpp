/*
 * Shows a modal window that downloads an announcement, stores it as a file and displays it, and
 * that can open a web site. The constructor fixes the size, then places banner, labels, buttons
 * and text box at designer coordinates. A click on the download button runs downloadAnnouncement
 * from start to end in one call, with events still handled during the transfer. The flag
 * downloading_ spans that call: it blocks a second download and holds the window open. The visible
 * text grows in one string that is set whole at each stage.
 */
#include "notice/frm_net_tarnelo.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>

#include "codecs/sink.h"
#include "notice/announcement_fetch.h"
#include "notice/announcement_text.h"
#include "notice/notice_banner.h"
#include "platform/fonts.h"
#include "platform/twips.h"
#include "platform/ui_seam.h"
#include "platform/xp_widgets.h"

namespace velmoran {
namespace {

// Colours as the designer wrote them: &H00BBGGRR&.
QColor bgr(quint32 v) { return QColor(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff); }

const QColor kBackColor = bgr(0xE0E0E0);
const QColor kGreen = bgr(0x008000);
// The low byte is red, so 0xFF0000 splits into red 0, green 0 and blue 255.
const QColor kBlue = bgr(0xFF0000);

// The client area holds every control with the left margin kept below the
// download button as well.
constexpr int kClientWidthTwips = 9420;
// The download button ends at 6600 + 495 = 7095 twips, and 7335 leaves the 240 of the left margin
// below it.
constexpr int kClientHeightTwips = 7335;

const QString kNewLine = QStringLiteral("\n");
const QString kStars = QString(62, QLatin1Char('*'));

void colorText(QWidget* w, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
}

}  // namespace

Frm_NetTarnelo::Frm_NetTarnelo(QWidget* parent) : Frm_NetTarnelo(defaultNoticeSettings(), parent) {}

Frm_NetTarnelo::Frm_NetTarnelo(const NoticeSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings), network_(new QNetworkAccessManager(this)) {
    setWindowTitle(QStringLiteral("软件最新公告"));
    // CustomizeWindowHint switches off the default title bar buttons, so only the hints listed
    // here apply.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackColor);
    setPalette(pal);
    setFixedSize(twipsRectToPixels(0, 0, kClientWidthTwips, kClientHeightTwips).size());
    buildControls();
    // Needs the final size. With a free area of 1000 x 800 and a window of 600 x 400, the centres
    // (499, 399) and (299, 199) put the corner at (200, 200).
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

Frm_NetTarnelo::~Frm_NetTarnelo() = default;

void Frm_NetTarnelo::buildControls() {
    buildBanner();
    buildLabels();
    buildButtonsAndText();
}

void Frm_NetTarnelo::buildBanner() {
    // Created before title and version, since later siblings are stacked above earlier ones and
    // the picture would otherwise cover them.
    auto* image1 = new QLabel(this);
    controls_.add(QStringLiteral("Image1"), -1, image1, QRect(-90, -195, 9690, 1170));
    image1->setPixmap(drawNoticeBanner(image1->size()));

    auto* title = new QLabel(QStringLiteral("Velmoran"), this);
    controls_.add(QStringLiteral("lblTitle"), -1, title, QRect(2280, 240, 5055, 480));
    title->setFont(designFont(QStringLiteral("华文行楷"), 21.75));
    colorText(title, bgr(0xFFC0C0));
    title->setProperty("Tag", QStringLiteral("应用程序标题"));

    auto* version = new QLabel(QStringLiteral("版本：Qvr-LANDEK_Ver 2.9"), this);
    controls_.add(QStringLiteral("lblVersion"), -1, version, QRect(5520, 720, 3255, 225));
    version->setFont(designFont(QStringLiteral("宋体"), 10.5, true));
    colorText(version, kBlue);
    version->setProperty("Tag", QStringLiteral("版本"));
}

void Frm_NetTarnelo::buildLabels() {
    auto* label2 = new QLabel(
        QStringLiteral("非常感谢您使用本系统，我们将一直为您服务，不断的完善本系统，非常乐意按您提出来的建议来改进完善系统，"
                       "使之完全符合您的要求！请下载公告文件,及时更新最新版本!"),
        this);
    controls_.add(QStringLiteral("Label2"), -1, label2, QRect(240, 1680, 8775, 495));
    label2->setWordWrap(true);
    label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    colorText(label2, kGreen);

    auto* label1 = new QLabel(QStringLiteral("如果有任何疑问，欢迎您和我联系：") + settings_.contact, this);
    controls_.add(QStringLiteral("Label1"), -1, label1, QRect(240, 2280, 8535, 495));
    label1->setWordWrap(true);
    label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label1->setFont(designFont(QStringLiteral("宋体"), 10.5));
    colorText(label1, kGreen);

    // A line 3 pixels wide centred on its designed y of 2880 twips.
    auto* line1 = new QFrame(this);
    // At 15 twips a pixel, 45 twips are 3 pixels; 2880 minus half of 45 is 2857.5, rounded to
    // 2858.
    controls_.add(QStringLiteral("Line1"), -1, line1, QRect(240, 2858, 8760, 45));
    line1->setAutoFillBackground(true);
    QPalette pal = line1->palette();
    pal.setColor(QPalette::Window, kGreen);
    line1->setPalette(pal);

    auto* label6 = new QLabel(QStringLiteral("软件作者最新公告："), this);
    controls_.add(QStringLiteral("Label6"), -1, label6, QRect(240, 3120, 2250, 210));
    label6->setFont(designFont(QStringLiteral("宋体"), 10.5));
    colorText(label6, kGreen);
    // Replaces the size just set with the one the text needs, so it must follow setFont.
    label6->adjustSize();
}

void Frm_NetTarnelo::buildButtonsAndText() {
    auto* site = new XPButton(QStringLiteral("更多产品信息资料，请您关注Tarnelo--->") + settings_.webSite, this);
    controls_.add(QStringLiteral("XPButton2"), -1, site, QRect(240, 1200, 8775, 375));
    site->setCursor(Qt::PointingHandCursor);
    connect(site, &XPButton::Click, this, &Frm_NetTarnelo::openWebSite);

    text2_ = new QPlainTextEdit(this);
    controls_.add(QStringLiteral("Text2"), -1, text2_, QRect(240, 3480, 8745, 2970));
    text2_->setReadOnly(true);
    text2_->setFrameShape(QFrame::NoFrame);
    text2_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette pal = text2_->palette();
    pal.setColor(QPalette::Base, bgr(0xDEF8DD));
    pal.setColor(QPalette::Text, bgr(0x000080));
    text2_->setPalette(pal);

    xpButton1_ = new XPButton(QStringLiteral("下载公告文件(此功能需要连接到互联网)"), this);
    controls_.add(QStringLiteral("XPButton1"), -1, xpButton1_, QRect(4800, 6600, 4335, 495));
    xpButton1_->setCursor(Qt::PointingHandCursor);
    connect(xpButton1_, &XPButton::Click, this, &Frm_NetTarnelo::downloadAnnouncement);
}

QString Frm_NetTarnelo::noticeFilePath() const {
    const QString folder = settings_.storeFolder.isEmpty()
                               ? noticeStoreFolder(QCoreApplication::applicationDirPath())
                               : settings_.storeFolder;
    return QDir(folder).filePath(QStringLiteral("NowVer.txt"));
}

void Frm_NetTarnelo::openWebSite() {
    // An empty opener counts as a failure, like one that returns false. fromUserInput also accepts
    // an address written without a scheme.
    if (openUrl_ && openUrl_(QUrl::fromUserInput(settings_.webSite))) return;
    showMessage(this, QStringLiteral("调用浏览器错误！"), QStringLiteral("错误："), MsgIcon::Critical);
}

void Frm_NetTarnelo::showText(const QString& s) { text2_->setPlainText(s); }

void Frm_NetTarnelo::downloadAnnouncement() {
    // The wait below handles events, so this can be called again before it has returned.
    if (downloading_) return;
    downloading_ = true;
    xpButton1_->setEnabled(false);
    text2_->clear();

    QString s = QStringLiteral("请保证本计算机连接能正常连接互联网。");
    showText(s);
    s += kNewLine + QStringLiteral("程序正在尝试连接目标文件并下载，这个过程需要大约半分钟，请稍候 ...") + kNewLine;
    showText(s);
    // Lets the text appear before the transfer starts.
    QCoreApplication::processEvents();

    // The old announcement goes first, so what follows reports only this download.
    const QString path = noticeFilePath();
    QFile::remove(path);

    QPointer<Frm_NetTarnelo> alive(this);
    const FetchResult fetched = fetchBlocking(*network_, settings_.announcementUrl,
                                              FetchLimits{settings_.timeoutMs, settings_.maxBytes});
    // The window may have been destroyed while events were handled; from then on no member may be
    // touched, not even to reset downloading_.
    if (!alive) return;
    QCoreApplication::processEvents();

    const QByteArray nativePath = QFile::encodeName(path);
    // A failed fetch skips the write, and a failed write leads to the same message as a failed
    // fetch. The path is passed in the platform's file name encoding.
    const bool stored =
        fetched.ok() &&
        codecs::writeFileAtomically(nativePath.toStdString(), fetched.body.constData(),
                                    static_cast<std::size_t>(fetched.body.size())).ok();
    if (stored) {
        // Shows the bytes still in memory; the stored file is not read back.
        s = appendAnnouncement(s, fetched.body);
    } else {
        s += kNewLine + QStringLiteral("    下载目标文件失败，请检查网络连接是否正常，并重试；") + kNewLine +
             QStringLiteral("    也可能目标文件不存在，请联系软件作者。");
        showText(s);
    }
    xpButton1_->setEnabled(true);
    downloading_ = false;
}

QString Frm_NetTarnelo::appendAnnouncement(QString s, const QByteArray& body) {
    s += kNewLine + QStringLiteral("目标文件已经下载结束，正在打开文件，请稍候 ...");
    showText(s);
    QCoreApplication::processEvents();
    s += kNewLine + QStringLiteral("最新公告内容如下：") + kNewLine;
    showText(s);
    QCoreApplication::processEvents();
    s += kNewLine + kStars;
    // A body of a, CR LF, b gives the lines a and b between the star rows; an empty body leaves
    // the two rows directly under each other.
    for (const QString& line : announcementLines(decodeAnnouncement(body))) s += kNewLine + line;
    s += kNewLine + kStars;
    showText(s);
    return s;
}

void Frm_NetTarnelo::reject() {
    // Escape in a dialog comes here and not through closeEvent, so both have to check the flag.
    if (!downloading_) QDialog::reject();
}

void Frm_NetTarnelo::closeEvent(QCloseEvent* event) {
    if (downloading_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace velmoran
