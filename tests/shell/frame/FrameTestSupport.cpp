/*
 * Builds each main frame over a temporary folder of its own. The constructor writes the settings
 * into a "program" folder, MakeFrame hands the frame those settings with the fixture's aggregator,
 * the shared log queue and the platform fakes, and the readers look at mount.ini and the day logs
 * as the frame left them on disk. PumpUntil drives the event loop for tests that wait on queued
 * work, and a recording clipboard replaces the clipboard provider for its lifetime.
 */
#include "shell/frame/FrameTestSupport.h"

#include "core/log/LogQueue.h"
#include "core/text/Clipboard.h"
#include "res/BuiltinResources.h"
#include "shell/views/MountView.h"
#include "shell/views/MyTabViewCtrl.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QTest>

#include <sstream>

namespace Vuxo::FrameTest {

// Each copy is appended to texts and reported as successful, so the frame never sees a failed
// copy.
RecordingClipboard::RecordingClipboard() {
    SetClipboardProvider([this](const std::u16string& text) {
        texts.push_back(text);
        return true;
    });
}

RecordingClipboard::~RecordingClipboard() {
    SetClipboardProvider({});
}

// Port 0 and the version check off are set before `configure`, so a test can still override them;
// the settings are saved before any frame is made.
FrameFixture::FrameFixture(const std::function<void(QuilloConfig&)>& configure, bool makeFrame) {
    // As the program does first: the built-in skin and files are there for the server to load.
    RegisterBuiltinResources();
    m_root.MakeFolder("data");
    m_config = std::make_unique<QuilloConfig>(m_root.MakeFolder("program"));
    m_config->port = 0;
    m_config->useVersionCheck = false;
    if (configure) {
        configure(*m_config);
    }
    m_config->Save();
    if (makeFrame) {
        MakeFrame();
    }
}

// Destroys the frame first, before the fakes, aggregator and settings it was handed references to.
FrameFixture::~FrameFixture() {
    DestroyFrame();
}

void FrameFixture::MakeFrame() {
    m_frame = std::make_unique<CMainFrame>(CMainFrame::Environment{
        *m_config, ProgramFolder(), kProgramPath, m_aggregator, LogQueue::GetInstance(),
        ShellPlatform{boxes, picker, urlOpener, tray, autostart, runner}, serviceAddress});
}

void FrameFixture::DestroyFrame() {
    m_frame.reset();
}

std::string FrameFixture::ProgramFolder() const {
    return m_root.Path("program");
}

std::string FrameFixture::MakeFolder(const std::string& relative) const {
    return m_root.MakeFolder("data/" + relative);
}

std::string FrameFixture::MakeFile(const std::string& relative, const std::string& content) const {
    return m_root.Write("data/" + relative, content);
}

std::string FrameFixture::MountIni() const {
    return Fixtures::ReadFile(ProgramFolder() + "/mount.ini");
}

// The first line starting with "key=" wins; a three-byte prefix at the start of a line is dropped
// first, and trailing CR/LF is cut, so "wasRunning=1\r" gives "1". A missing key gives an empty
// string.
std::string FrameFixture::MountIniValue(const std::string& key) const {
    std::istringstream lines(MountIni());
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("\xEF\xBB\xBF", 0) == 0) {
            line.erase(0, 3);
        }
        if (line.rfind(key + "=", 0) == 0) {
            std::string value = line.substr(key.size() + 1);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) {
                value.pop_back();
            }
            return value;
        }
    }
    return {};
}

std::vector<std::string> FrameFixture::MountIniItems(const std::string& listKey) const {
    std::vector<std::string> items;
    std::istringstream lines(MountIni());
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(listKey + "+=", 0) == 0) {
            std::string value = line.substr(listKey.size() + 2);
            while (!value.empty() && value.back() == '\r') {
                value.pop_back();
            }
            items.push_back(value);
        }
    }
    return items;
}

// Every file matching Corvanta.*.log in Log, joined in name order; a file that cannot be opened is
// skipped, and no folder gives an empty string.
std::string FrameFixture::DayLog() const {
    std::string text;
    const QDir logs(QString::fromStdString(ProgramFolder() + "/Log"));
    for (const QString& name : logs.entryList({QStringLiteral("Corvanta.*.log")}, QDir::Files, QDir::Name)) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            text += file.readAll().toStdString();
        }
    }
    return text;
}

// Each pass processes events for up to 20 ms and waits 5 ms more, until `done` holds or 60 seconds
// have passed.
bool PumpUntil(const std::function<bool()>& done) {
    QDeadlineTimer guard(60000);
    while (!done()) {
        if (guard.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

// Clears the selection first, then adds column 0 of each listed row, so earlier selections do not
// carry over.
void SelectShares(CMainFrame& frame, const std::vector<int>& rows) {
    CMountView& view = frame.GetTabView().GetMountView();
    view.clearSelection();
    for (const int row : rows) {
        view.selectionModel()->select(view.model()->index(row, 0), QItemSelectionModel::Select);
    }
}

} // namespace Vuxo::FrameTest
