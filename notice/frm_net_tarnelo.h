#pragma once
// The announcements window: downloads the maker's latest announcement and
// shows it, and opens the maker's web site.

#include <QDialog>
#include <QString>

#include "notice/notice_settings.h"
#include "notice/url_opener.h"
#include "platform/control_table.h"

class QNetworkAccessManager;
class QPlainTextEdit;

namespace velmoran {

class XPButton;

class Frm_NetTarnelo : public QDialog {
    Q_OBJECT
public:
    explicit Frm_NetTarnelo(QWidget* parent = nullptr);
    explicit Frm_NetTarnelo(const NoticeSettings& settings, QWidget* parent = nullptr);
    ~Frm_NetTarnelo() override;

    const ControlTable& controls() const { return controls_; }
    const NoticeSettings& settings() const { return settings_; }
    void setUrlOpener(UrlOpener opener) { openUrl_ = std::move(opener); }
    // Full path of the stored announcement ("NowVer.txt").
    QString noticeFilePath() const;
    bool downloading() const { return downloading_; }

    // The two buttons' click handlers.
    void openWebSite();
    void downloadAnnouncement();

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildBanner();
    void buildLabels();
    void buildButtonsAndText();
    void showText(const QString& s);
    QString appendAnnouncement(QString s, const QByteArray& body);

    NoticeSettings settings_;
    UrlOpener openUrl_ = openInDesktopBrowser;
    ControlTable controls_;
    QNetworkAccessManager* network_ = nullptr;
    QPlainTextEdit* text2_ = nullptr;
    XPButton* xpButton1_ = nullptr;
    bool downloading_ = false;
};

}  // namespace velmoran
