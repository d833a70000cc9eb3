// The tab keys pressed for real on an X server: Xvfb on a display of its own, the frame on Qt's xcb
// platform, and xdotool pressing the keys through XTEST, so each press goes through X11's key mapping as a
// user's does (a simulated Qt key event skips it, and with it the ambiguity a key with Shift can meet).
// Skipped, saying why, where Xvfb or xdotool is not installed.
#include "shell/frame/FrameTestSupport.h"
#include "shell/views/MyTabViewCtrl.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace Vuxo;
using namespace Vuxo::FrameTest;

namespace {

// Xvfb on the first free display it finds, for the life of the test program.
class VirtualDisplay {
public:
    bool Start() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            return false;
        }
        // -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
        m_server.setProgram(xvfb);
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        m_server.start();
        if (!m_server.waitForStarted() || !m_server.waitForReadyRead(60000)) {
            return false;
        }
        const QByteArray display = ":" + m_server.readLine().trimmed();
        qputenv("DISPLAY", display);
        return display.size() > 1;
    }
    ~VirtualDisplay() {
        m_server.terminate();
        m_server.waitForFinished();
    }

private:
    QProcess m_server;
};

bool g_haveDisplay = false;

// Presses `keys` (xdotool's names) on the display; true when xdotool ran and succeeded.
bool Press(const char* keys) {
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(keys)}) ==
           0;
}

} // namespace

class FrameX11KeysTest : public QObject {
    Q_OBJECT

private slots:
    void ctrlShiftTabGoesToThePreviousTab() {
        if (!g_haveDisplay) {
            QSKIP("Xvfb could not be started (not installed?)");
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
        QCOMPARE(tabs.GetActiveTab(), int(CMyTabViewCtrl::kSharesTab));
        // From the shares tab back to the log tab, then on back; Ctrl+Tab forward again.
        const std::pair<const char*, int> steps[] = {{"ctrl+shift+Tab", CMyTabViewCtrl::kLogTab},
                                                     {"ctrl+shift+Tab", CMyTabViewCtrl::kStatusTab},
                                                     {"ctrl+Tab", CMyTabViewCtrl::kLogTab}};
        for (const auto& [keys, tab] : steps) {
            QVERIFY(Press(keys));
            // The press arrives through the X server; wait for it, not for a time.
            QTRY_COMPARE_WITH_TIMEOUT(tabs.GetActiveTab(), tab, 10000);
        }
    }
};

int main(int argc, char** argv) {
    std::unique_ptr<VirtualDisplay> display;
    {
        // QProcess needs no application object; the display must exist before the xcb platform starts.
        display = std::make_unique<VirtualDisplay>();
        g_haveDisplay = display->Start();
    }
    qputenv("QT_QPA_PLATFORM", g_haveDisplay ? "xcb" : "offscreen");
    QApplication app(argc, argv);
    FrameX11KeysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FrameX11KeysTest.moc"
