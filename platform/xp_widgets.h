#pragma once
// Styled stand-ins for the StoneXP button, frame and radio button: a caption,
// an enabled state and one click event each. The event is named `Click` so it
// does not hide QAbstractButton::click(), which tests use to press a button.

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace velmoran {

class XPButton : public QPushButton {
    Q_OBJECT
public:
    explicit XPButton(const QString& caption, QWidget* parent = nullptr);
    QString caption() const { return text(); }
    void setCaption(const QString& c) { setText(c); }
signals:
    void Click();
};

// A frame with an optional caption drawn into its top border; children are
// placed in pixels relative to the frame.
class XPFrame : public QFrame {
    Q_OBJECT
public:
    explicit XPFrame(const QString& caption, QWidget* parent = nullptr);
    QString caption() const { return caption_; }
    void setCaption(const QString& c);
    void setCaptionColor(const QColor& c);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    QColor captionColor_{0, 128, 0};
};

class XPRadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit XPRadioButton(const QString& caption, QWidget* parent = nullptr);
    QString caption() const { return text(); }
    bool value() const { return isChecked(); }
    void setValue(bool v) { setChecked(v); }
signals:
    void Click();
};

}  // namespace velmoran
