// The tab keys pressed for real: Xvfb on a display of its own, the frame on Qt's xcb platform, and xdotool
// pressing the keys through XTEST, so each press goes through X11's key mapping as a user's does (a
// simulated Qt key event skips it). Skipped, saying why, where Xvfb or xdotool is missing.
#include "shell/frame/FrameTestSupport.h"
#include "shell/views/MyTabViewCtrl.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace Vuxo;
using namespace Vuxo::FrameTest;

class FrameX11KeysTest : public QObject {
    Q_OBJECT

private slots:
    void ctrlShiftTabGoesToThePreviousTab() {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            QSKIP("Xvfb could not be started (is it installed?)");
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            QSKIP("xdotool is not installed");
        }
        FrameFixture fixture;
        CMainFrame& frame = fixture.Frame();
        frame.show();
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        CMyTabViewCtrl& tabs = frame.GetTabView();
        // From the shares tab back to the log tab and on back, then forward again.
        const std::pair<const char*, int> steps[] = {{"ctrl+shift+Tab", CMyTabViewCtrl::kLogTab},
                                                     {"ctrl+shift+Tab", CMyTabViewCtrl::kStatusTab},
                                                     {"ctrl+Tab", CMyTabViewCtrl::kLogTab}};
        for (const auto& [keys, tab] : steps) {
            QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                       {QStringLiteral("key"), QString::fromLatin1(keys)}),
                     0);
            // The press comes back through the X server: wait for it, not for a time.
            QTRY_COMPARE_WITH_TIMEOUT(tabs.GetActiveTab(), tab, 10000);
        }
    }
};

int main(int argc, char** argv) {
    // The display must exist before the platform starts; -displayfd makes Xvfb pick a free one and
    // print its number once it takes clients.
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    const bool display = xvfb.waitForStarted() && xvfb.waitForReadyRead(60000);
    if (display) {
        qputenv("DISPLAY", ":" + xvfb.readLine().trimmed());
    }
    qputenv("QT_QPA_PLATFORM", display ? "xcb" : "offscreen");
    // No session bus on this display: libdbus would try to start one for it and keep a buffer it never
    // frees, which the sanitizer build reports as a leak.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    int result = 0;
    {
        QApplication app(argc, argv);
        FrameX11KeysTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    xvfb.terminate();
    xvfb.waitForFinished();
    return result;
}

#include "FrameX11KeysTest.moc"
