// The announcements window against a scripted HTTP server on 127.0.0.1:
// what the text box shows, what is stored, and what a failure leaves behind.

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "notice/frm_net_tarnelo.h"
#include "platform/xp_widgets.h"
#include "tests/support/scripted_seam.h"

using namespace velmoran;

namespace {

// Answers each GET with the raw bytes scripted for its path (404 when none);
// a path scripted to stall gets no answer at all.
class ScriptedHttpServer : public QObject {
public:
    ScriptedHttpServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) serve(s);
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    void answer(const QByteArray& path, const QByteArray& raw) { answers_[path] = raw; }
    void stall(const QByteArray& path) { answers_[path] = QByteArray(); }

    QList<QByteArray> requested;
    std::function<void()> onRequest;  // runs when a request has arrived

private:
    void serve(QTcpSocket* s) {
        s->setParent(this);
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
            QByteArray& pending = buffers_[s];
            pending += s->readAll();
            if (!pending.contains("\r\n\r\n")) return;
            const QByteArray path = pending.split(' ').value(1);
            pending.clear();
            requested << path;
            if (onRequest) onRequest();
            const QByteArray raw = answers_.value(path, status(404, "Not Found"));
            if (raw.isEmpty()) return;  // stall: keep the connection open, say nothing
            s->write(raw);
            s->disconnectFromHost();
        });
    }

    QTcpServer server_;
    QHash<QByteArray, QByteArray> answers_;
    QHash<QTcpSocket*, QByteArray> buffers_;

public:
    static QByteArray ok(const QByteArray& body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    // No length given: the body ends where the connection closes.
    static QByteArray okUnsized(const QByteArray& body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + body;
    }
    static QByteArray status(int code, const QByteArray& reason) {
        const QByteArray body = "<html>" + reason + "</html>";
        return "HTTP/1.1 " + QByteArray::number(code) + ' ' + reason +
               "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }
    static QByteArray redirect(const QByteArray& location) {
        return "HTTP/1.1 302 Found\r\nLocation: " + location +
               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
};

const QString kStars = QString(62, QLatin1Char('*'));

QString progressLines() {
    return QStringLiteral("请保证本计算机连接能正常连接互联网。\n"
                          "程序正在尝试连接目标文件并下载，这个过程需要大约半分钟，请稍候 ...\n");
}

QString shownAnnouncement(const QStringList& lines) {
    QString s = progressLines() + QStringLiteral("\n目标文件已经下载结束，正在打开文件，请稍候 ...\n最新公告内容如下：\n\n") + kStars;
    for (const QString& l : lines) s += QLatin1Char('\n') + l;
    return s + QLatin1Char('\n') + kStars;
}

QString shownFailure() {
    return progressLines() + QStringLiteral("\n    下载目标文件失败，请检查网络连接是否正常，并重试；\n"
                                            "    也可能目标文件不存在，请联系软件作者。");
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString refusingBase() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

}  // namespace

class NoticeAnnouncementTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    ScriptedHttpServer http_;

    NoticeSettings settingsFor(const QString& base, const QByteArray& path = "/NewVer.txt") {
        NoticeSettings s;
        s.webSite = QStringLiteral("https://maker.example/");
        s.announcementUrl = QUrl(base + QString::fromLatin1(path));
        s.contact = QStringLiteral("QQ 12345");
        s.storeFolder = folder_.path();
        return s;
    }
    QStringList folderEntries() const { return QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden); }
    QString storedPath() const { return folder_.filePath(QStringLiteral("NowVer.txt")); }

private slots:
    void init() {
        for (const QString& f : folderEntries()) QFile::remove(folder_.filePath(f));
    }

    void opensWithEveryControlInPlace() {
        const NoticeSettings s = settingsFor(http_.base());
        Frm_NetTarnelo w(s);
        QCOMPARE(w.windowTitle(), QStringLiteral("软件最新公告"));
        QVERIFY(w.isModal());
        QCOMPARE(w.minimumSize(), w.maximumSize());
        for (const char* name : {"Image1", "lblTitle", "lblVersion", "XPButton2", "Label2", "Label1", "Line1",
                                 "Label6", "Text2", "XPButton1"})
            QVERIFY2(w.controls().find(QString::fromLatin1(name)), name);
        QCOMPARE(w.controls().get<XPButton>("XPButton2")->caption(),
                 QStringLiteral("更多产品信息资料，请您关注Tarnelo--->https://maker.example/"));
        QCOMPARE(w.controls().get<QLabel>("Label1")->text(), QStringLiteral("如果有任何疑问，欢迎您和我联系：QQ 12345"));
        QVERIFY(w.controls().get<QPlainTextEdit>("Text2")->toPlainText().isEmpty());
        QVERIFY(w.controls().get<QPlainTextEdit>("Text2")->isReadOnly());
        const QRect inside = w.rect();
        for (const char* name : {"XPButton2", "Label1", "Text2", "XPButton1"})
            QVERIFY2(inside.contains(w.controls().find(QString::fromLatin1(name))->geometry()), name);
    }

    void showsDownloadedAnnouncement_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("lines");

        const QByteArray several = "Velmoran 3.0\r\n\r\nfaster previews\r\nbye";
        const QByteArray utf8 = "\xE6\x96\xB0\xE7\x89\x88\xE6\x9C\xAC 3.0 \xE5\xB7\xB2\xE5\x8F\x91\xE5\xB8\x83\r\n"
                                "\xE7\xAC\xAC\xE4\xBA\x8C\xE8\xA1\x8C\r\n";
        const QByteArray gb18030 = "\xD0\xC2\xB0\xE6\xB1\xBE 3.0 \xD2\xD1\xB7\xA2\xB2\xBC\r\n\xB5\xDA\xB6\xFE\xD0\xD0\r\n";
        const QStringList chinese = {QStringLiteral("新版本 3.0 已发布"), QStringLiteral("第二行")};
        const qint64 mib = 1 << 20;
        const QByteArray atSmallCap(64, 'x');

        QTest::newRow("several lines") << ScriptedHttpServer::ok(several) << QByteArray("/NewVer.txt") << mib
                                       << several << QStringList{"Velmoran 3.0", "", "faster previews", "bye"};
        QTest::newRow("empty file") << ScriptedHttpServer::ok("") << QByteArray("/NewVer.txt") << mib << QByteArray()
                                    << QStringList{};
        QTest::newRow("utf-8") << ScriptedHttpServer::ok(utf8) << QByteArray("/NewVer.txt") << mib << utf8 << chinese;
        QTest::newRow("gb18030") << ScriptedHttpServer::ok(gb18030) << QByteArray("/NewVer.txt") << mib << gb18030
                                 << chinese;
        QTest::newRow("length not given") << ScriptedHttpServer::okUnsized("one\ntwo") << QByteArray("/NewVer.txt")
                                          << mib << QByteArray("one\ntwo") << QStringList{"one", "two"};
        QTest::newRow("exactly at the cap") << ScriptedHttpServer::ok(atSmallCap) << QByteArray("/NewVer.txt")
                                            << qint64(64) << atSmallCap << QStringList{QString(64, 'x')};
        QTest::newRow("redirect within http") << ScriptedHttpServer::ok("moved") << QByteArray("/old/NewVer.txt")
                                              << mib << QByteArray("moved") << QStringList{"moved"};
    }

    void showsDownloadedAnnouncement() {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, path);
        QFETCH(qint64, cap);
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, lines);
        http_.answer("/NewVer.txt", answer);
        http_.answer("/old/NewVer.txt", ScriptedHttpServer::redirect("/NewVer.txt"));
        QFile old(storedPath());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old announcement");
        old.close();

        NoticeSettings s = settingsFor(http_.base(), path);
        s.maxBytes = cap;
        Frm_NetTarnelo w(s);
        w.show();
        w.controls().get<XPButton>("XPButton1")->click();

        QCOMPARE(w.controls().get<QPlainTextEdit>("Text2")->toPlainText(), shownAnnouncement(lines));
        QCOMPARE(readAll(storedPath()), stored);
        QCOMPARE(folderEntries(), QStringList{"NowVer.txt"});
        QVERIFY(w.controls().find("XPButton1")->isEnabled());
    }

    void failureShowsTwoLinesAndLeavesNoFile_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QByteArray>("answer");  // empty: the server stalls
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<bool>("folderMissing");

        const qint64 mib = 1 << 20;
        const QString base = http_.base();
        QTest::newRow("404") << base << ScriptedHttpServer::status(404, "Not Found") << mib << false;
        QTest::newRow("500") << base << ScriptedHttpServer::status(500, "Internal Server Error") << mib << false;
        QTest::newRow("refused connection") << refusingBase() << QByteArray("unused") << mib << false;
        QTest::newRow("stalls past the time-out") << base << QByteArray() << mib << false;
        QTest::newRow("over the cap") << base << ScriptedHttpServer::ok(QByteArray(mib + 1, 'a')) << mib << false;
        QTest::newRow("over the cap, length not given")
            << base << ScriptedHttpServer::okUnsized(QByteArray(65, 'a')) << qint64(64) << false;
        QTest::newRow("redirect to ftp") << base << ScriptedHttpServer::redirect("ftp://127.0.0.1/NewVer.txt") << mib
                                         << false;
        QTest::newRow("redirect to a local file") << base << ScriptedHttpServer::redirect("file:///etc/hostname")
                                                  << mib << false;
        QTest::newRow("folder cannot be written") << base << ScriptedHttpServer::ok("fine") << mib << true;
    }

    void failureShowsTwoLinesAndLeavesNoFile() {
        QFETCH(QString, base);
        QFETCH(QByteArray, answer);
        QFETCH(qint64, cap);
        QFETCH(bool, folderMissing);
        if (answer.isEmpty())
            http_.stall("/NewVer.txt");
        else
            http_.answer("/NewVer.txt", answer);
        if (!folderMissing) {
            QFile old(storedPath());
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old announcement");
            old.close();
        }

        NoticeSettings s = settingsFor(base);
        s.maxBytes = cap;
        s.timeoutMs = 300;
        if (folderMissing) s.storeFolder = folder_.filePath(QStringLiteral("missing"));
        Frm_NetTarnelo w(s);
        w.show();
        w.controls().get<XPButton>("XPButton1")->click();

        QCOMPARE(w.controls().get<QPlainTextEdit>("Text2")->toPlainText(), shownFailure());
        QVERIFY(!QFile::exists(w.noticeFilePath()));
        QCOMPARE(folderEntries(), QStringList{});
        QVERIFY(w.controls().find("XPButton1")->isEnabled());
    }

    void secondClickRunsWholeSequenceAgain() {
        Frm_NetTarnelo w(settingsFor(http_.base()));
        w.show();
        auto* text2 = w.controls().get<QPlainTextEdit>("Text2");
        http_.answer("/NewVer.txt", ScriptedHttpServer::ok("first"));
        w.controls().get<XPButton>("XPButton1")->click();
        QCOMPARE(text2->toPlainText(), shownAnnouncement({"first"}));

        http_.answer("/NewVer.txt", ScriptedHttpServer::ok("second\r\nline"));
        w.controls().get<XPButton>("XPButton1")->click();
        QCOMPARE(text2->toPlainText(), shownAnnouncement({"second", "line"}));
        QCOMPARE(readAll(storedPath()), QByteArray("second\r\nline"));

        http_.answer("/NewVer.txt", ScriptedHttpServer::status(404, "Not Found"));
        w.controls().get<XPButton>("XPButton1")->click();
        QCOMPARE(text2->toPlainText(), shownFailure());
        QVERIFY(!QFile::exists(storedPath()));
    }

    void busyWindowRefusesClosingAndASecondDownload() {
        http_.stall("/NewVer.txt");
        http_.requested.clear();
        NoticeSettings s = settingsFor(http_.base());
        s.timeoutMs = 300;
        Frm_NetTarnelo w(s);
        w.show();
        auto* button = w.controls().get<XPButton>("XPButton1");

        // Checked while the server holds the request, so the transfer is surely running.
        bool checked = false;
        http_.onRequest = [&] {
            checked = true;
            QVERIFY(w.downloading());
            QVERIFY(!button->isEnabled());
            QCOMPARE(w.controls().get<QPlainTextEdit>("Text2")->toPlainText(), progressLines());
            QVERIFY(!w.close());
            w.reject();
            QVERIFY(w.isVisible());
            w.downloadAnnouncement();  // a second start while busy does nothing
        };
        button->click();
        http_.onRequest = nullptr;

        QVERIFY(checked);
        QCOMPARE(http_.requested.size(), 1);
        QCOMPARE(w.controls().get<QPlainTextEdit>("Text2")->toPlainText(), shownFailure());
        QVERIFY(button->isEnabled());
        QVERIFY(w.close());
    }

    void webSiteButton_data() {
        QTest::addColumn<bool>("browserStarts");
        QTest::newRow("browser starts") << true;
        QTest::newRow("no browser") << false;
    }

    void webSiteButton() {
        QFETCH(bool, browserStarts);
        test::ScriptedSeam seam;
        Frm_NetTarnelo w(settingsFor(http_.base()));
        QList<QUrl> opened;
        w.setUrlOpener([&](const QUrl& url) {
            opened << url;
            return browserStarts;
        });
        w.controls().get<XPButton>("XPButton2")->click();

        QCOMPARE(opened, QList<QUrl>{QUrl("https://maker.example/")});
        if (browserStarts) {
            QVERIFY(seam.messages.empty());
        } else {
            QCOMPARE(seam.messages.size(), std::size_t(1));
            QCOMPARE(seam.messages[0].text, QStringLiteral("调用浏览器错误！"));
            QCOMPARE(seam.messages[0].title, QStringLiteral("错误："));
            QCOMPARE(seam.messages[0].icon, MsgIcon::Critical);
            QCOMPARE(seam.messages[0].buttons, MsgButtons::Ok);
        }
    }
};

QTEST_MAIN(NoticeAnnouncementTest)
#include "notice_announcement_qtest.moc"
