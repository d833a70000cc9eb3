/*
 * Helpers for option-dialog tests. They press a dialog's OK or Cancel, build an option environment
 * from a test server and fake platform parts, open the option dialog with the port settled as the
 * frame would, read back the saved mount ini, and list the texts of message boxes shown. The
 * fixture's environment and the dialogs it opens share the same server config.
 */
#include "shell/prefs/PrefsTestSupport.h"

#include "service/plugins/PluginManager.h"
#include "service/server/QuilloServer.h"
#include "service/skins/SkinManager.h"
#include "shell/dialogs/DialogIds.h"

#include <QPushButton>

namespace Vuxo::PrefsTest {

namespace {

// Clicking the real button runs whatever the dialog connected to it. Without such a button, OK
// falls back to accept() and any other id to reject(). Either way the dialog's result code is
// returned.
int Press(QDialog& dialog, int buttonId) {
    if (auto* button = FrameTest::FindControl<QPushButton>(dialog, buttonId)) {
        button->click();
    } else if (buttonId == IDOK) {
        dialog.accept();
    } else {
        dialog.reject();
    }
    return dialog.result();
}

} // namespace

int PressOk(QDialog& dialog) {
    return Press(dialog, IDOK);
}

int PressCancel(QDialog& dialog) {
    return Press(dialog, IDCANCEL);
}

// The address lambda reads the fixture's addresses member each time it is called, so a test may
// change it after construction.
PrefsFixture::PrefsFixture(void (*configure)(QuilloConfig&))
    : server(configure), m_environment{server.Config(),
                                       server.Server(),
                                       SkinManager::GetInstance(),
                                       PluginManager::GetInstance(),
                                       ShellPlatform{boxes, picker, urlOpener, tray, autostart, runner},
                                       "/opt/corvanta/corvanta",
                                       server.ProgramFolder(),
                                       [this] { return addresses; },
                                       {}} {}

// The config is set up the way the dialog expects before it opens. For a running server,
// wasRunning is set and the live port is copied. For a stopped server, port 0 becomes 8080, while
// a stored 9000 stays 9000.
std::unique_ptr<COptionDlg> PrefsFixture::OpenDialog() {
    QuilloConfig& config = Config();
    const bool running = Server().IsRunning();
    config.wasRunning = running;
    if (running) {
        config.port = Server().GetPort();
    } else if (config.port.load() == 0) {
        config.port = 8080;
    }
    return std::make_unique<COptionDlg>(m_environment, nullptr);
}

std::string PrefsFixture::MountIni() const {
    return Fixtures::ReadFile(server.ProgramFolder() + "/" + QuilloConfig::kFileName);
}

// Texts come back in the order the boxes were shown.
std::vector<QString> BoxTexts(const FrameTest::FakeBoxes& boxes) {
    std::vector<QString> texts;
    for (const auto& box : boxes.shown) {
        texts.push_back(box.text);
    }
    return texts;
}

} // namespace Vuxo::PrefsTest
