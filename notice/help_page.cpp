/*
 * Draws the help window's instructions into one picture of fixed size. drawHelpPage fills the
 * paper, then draws the title, the left column, the dashed divider and the right column with a
 * single painter. Each side is laid out by a Column, which keeps the y of the next free spot and
 * moves it down by the height each text took. Nothing flows from one column to the other, so a
 * longer text pushes down what follows it and can run off the bottom.
 */
#include "notice/help_page.h"

#include <QPainter>
#include <QStringList>

#include "platform/fonts.h"

namespace velmoran {
namespace {

const QColor kPaper(0xfd, 0xfc, 0xf6);
const QColor kInk(0x20, 0x20, 0x20);
const QColor kHeading(0x0b, 0x3d, 0x91);
const QColor kAccent(0xb0, 0x30, 0x20);
const QColor kRule(0x9d, 0xb7, 0xdc);

// Lays out paragraphs down one column, each below the previous one.
class Column {
public:
    // Keeps a reference to the painter, which must outlive it, and changes its font and pen
    // without restoring them.
    Column(QPainter& p, double left, double top, double width) : p_(p), left_(left), y_(top), width_(width) {}

    void heading(const QString& text) {
        p_.setFont(designFont(QStringLiteral("黑体"), 12, true));
        p_.setPen(kHeading);
        draw(0, text);
        p_.setPen(QPen(kRule, 1));
        p_.drawLine(QPointF(left_, y_ + 1), QPointF(left_ + width_, y_ + 1));
        y_ += 6;
    }
    void subheading(const QString& text) {
        y_ += 3;
        p_.setFont(designFont(QStringLiteral("黑体"), 10.5, true));
        p_.setPen(kAccent);
        draw(0, text);
        y_ += 2;
    }
    void text(const QString& body) {
        body_();
        draw(0, body);
        y_ += 3;
    }
    // Numbered steps with a hanging indent.
    void steps(const QStringList& items) {
        for (int i = 0; i < items.size(); ++i) {
            body_();
            // Drawing at a point sets the baseline, so the ascent is added to line the number up
            // with the item's first line. The number goes first because draw() moves y_.
            p_.drawText(QPointF(left_ + 4, y_ + p_.fontMetrics().ascent()), QStringLiteral("%1.").arg(i + 1));
            // With left 24 and width 472, numbers start at 28 and the text at 42, wrapped to a
            // width of 454.
            draw(18, items[i]);
            y_ += 3;
        }
    }
    double y() const { return y_; }

private:
    void body_() {
        p_.setFont(designFont(QStringLiteral("黑体"), 10.5));
        p_.setPen(kInk);
    }
    void draw(double indent, const QString& text) {
        // 1000 is more than the page's height of 518, so the area itself cuts off nothing that the
        // page could show; used receives the height the wrapped text really took.
        const QRectF area(left_ + indent, y_, width_ - indent, 1000);
        QRectF used;
        p_.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text, &used);
        y_ += used.height();
    }

    QPainter& p_;
    double left_;
    double y_;
    double width_;
};

void drawTitle(QPainter& p, double top) {
    const QRectF band(kHelpPageHiddenLeft, top, kHelpPageWidth - 2 * kHelpPageHiddenLeft, 32);
    p.setFont(designFont(QStringLiteral("黑体"), 16, true));
    p.setPen(kHeading);
    p.drawText(band, Qt::AlignCenter, QStringLiteral("Velmoran 使用说明"));
    p.setPen(QPen(kHeading, 2));
    p.drawLine(QPointF(band.left() + 16, band.bottom()), QPointF(band.right() - 24, band.bottom()));
}

void drawCompression(QPainter& p, double left, double top, double width) {
    Column c(p, left, top, width);
    c.heading(QStringLiteral("一、图片压缩"));
    c.subheading(QStringLiteral("单张图片"));
    c.steps({
        QStringLiteral("点击工具栏的“打开图片”选择图片。启动后打开的第一张图片按“新图片大小缩放比例”的初始值 5 显示。"),
        QStringLiteral("改变缩放比例或“新图片质量调节”的数值，程序立即重新生成新图片，右上方信息区显示新图片的文件大小。"),
        QStringLiteral("缩放比例为 1 时按原图大小显示，为 10 时缩小到原图的十分之一。"),
        QStringLiteral("满意后点击“保存图片”，输入新图片的文件名保存。"),
    });
    c.subheading(QStringLiteral("多张图片（连压多图）"));
    c.steps({
        QStringLiteral("先用一张图片调好新图片的宽度、高度和质量。"),
        QStringLiteral("点击“连压多图”，选择图片所在的文件夹，其中所有 *.bmp、*.jpg 和 *.gif 文件都会被压缩。"),
        QStringLiteral("另选一个不同的文件夹存放压缩结果，以免原来的图片文件被破坏。"),
        QStringLiteral("核对宽度、高度和质量后按“确  定”开始压缩。"),
    });
}

void drawConversion(QPainter& p, double left, double top, double width) {
    Column c(p, left, top, width);
    c.heading(QStringLiteral("二、格式转换"));
    c.text(QStringLiteral("把图片转换为 *.bmp、*.jpg、*.gif 或 *.ico 格式，转换前还可以只截取图片的一部分。"));
    c.steps({
        QStringLiteral("点击工具栏的“格式转换”，在文件列表中打开要转换的图片。"),
        QStringLiteral("裁剪：选中裁剪工具，按住鼠标左键拖出要保留的区域，然后保存文件。再次点击裁剪工具，恢复为整幅图片。"),
        QStringLiteral("缩放：选中缩放工具，单击鼠标左键放大、右键缩小，也可以转动鼠标滚轮。"),
        QStringLiteral("点击“保存文件”，选择格式后保存。"),
    });
    c.subheading(QStringLiteral("提示"));
    c.text(helpPageCaution());
}

}  // namespace

QString helpPageCaution() {
    return QStringLiteral("保存时如果选用了原图片的文件名，原图片会被新文件替换（程序会先询问）；"
                          "要保留原图片，请使用新的文件名或另一个文件夹。");
}

QImage drawHelpPage() {
    QImage page(kHelpPageWidth, kHelpPageHeight, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    page.fill(kPaper);
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The hidden strip along the top carries only a coloured band.
    p.fillRect(QRectF(0, 0, kHelpPageWidth, kHelpPageHiddenTop - 6), QColor(0xdd, 0xe8, 0xf7));

    const double top = kHelpPageHiddenTop + 2;
    drawTitle(p, top);
    // top is 58, so the columns start at 100, below the title's line at 90.
    const double columnsTop = top + 42;
    drawCompression(p, kHelpPageHiddenLeft + 16, columnsTop, 472);
    p.setPen(QPen(kRule, 1, Qt::DashLine));
    // The left column ends at 24 + 472 = 496 and the right one runs from 526 to 866. The divider
    // at 510 stands in that gap and has to move with it.
    p.drawLine(QPointF(510, columnsTop + 4), QPointF(510, 486));
    drawConversion(p, 526, columnsTop, 340);
    return page;
}

}  // namespace velmoran
