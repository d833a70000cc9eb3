// Helpers of the main-frame tests: the lookup of a dialog's control by its id, a recording clipboard, and a
// fixture that builds a frame over its own program folder (mount.ini, Log/) in a temporary folder with its
// own transfer-status aggregator and the platform fakes (PlatformFakes.h, whose names it brings along).
#pragma once

#include "core/transfer/GuiTransferStatusAggregator.h"
#include "fixtures/support/TempDir.h"
#include "service/config/QuilloConfig.h"
#include "shell/dialogs/DialogIds.h"
#include "shell/frame/MainFrame.h"
#include "shell/platform/PlatformFakes.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Vuxo::FrameTest {

using namespace ShellTest;

// Finds the control `id` (object name "id<id>") of type T below `dialog`; null when there is none.
template <typename T> T* FindControl(QWidget& dialog, int id) {
    return dialog.findChild<T*>(ControlName(id));
}

// Installs a clipboard provider that keeps what it was given; the old provider is removed on destruction.
class RecordingClipboard {
public:
    RecordingClipboard();
    ~RecordingClipboard();
    RecordingClipboard(const RecordingClipboard&) = delete;
    RecordingClipboard& operator=(const RecordingClipboard&) = delete;

    std::vector<std::u16string> texts;
};

class FrameFixture {
public:
    static constexpr const char* kProgramPath = "/opt/corvanta/corvanta";

    // `configure` adjusts the settings (port 0 is set first) before the frame is made; `makeFrame` false
    // leaves that to MakeFrame().
    explicit FrameFixture(const std::function<void(QuilloConfig&)>& configure = {}, bool makeFrame = true);
    ~FrameFixture();
    FrameFixture(const FrameFixture&) = delete;
    FrameFixture& operator=(const FrameFixture&) = delete;

    void MakeFrame();
    void DestroyFrame();

    CMainFrame& Frame() { return *m_frame; }
    bool HasFrame() const { return m_frame != nullptr; }
    QuilloConfig& Config() { return *m_config; }
    GuiTransferStatusAggregator& Aggregator() { return m_aggregator; }

    std::string ProgramFolder() const;
    // A folder (or file with `content`) below the fixture's "data" folder; returns its absolute path.
    std::string MakeFolder(const std::string& relative) const;
    std::string MakeFile(const std::string& relative, const std::string& content) const;
    // mount.ini as it is on disk now.
    std::string MountIni() const;
    // The value of `key` in mount.ini on disk ("" when absent).
    std::string MountIniValue(const std::string& key) const;
    // Every "mounts+=" item in mount.ini on disk.
    std::vector<std::string> MountIniItems(const std::string& listKey) const;
    // Today's day log (all day files joined).
    std::string DayLog() const;

    // The maker's service the frame hands to the server ("" for none); set before MakeFrame.
    std::string serviceAddress;
    FakeBoxes boxes;
    FakePicker picker;
    FakeUrlOpener urlOpener;
    FakeTray tray;
    FakeAutostart autostart;
    FakeModalRunner runner;

private:
    Fixtures::TempDir m_root;
    std::unique_ptr<QuilloConfig> m_config;
    GuiTransferStatusAggregator m_aggregator;
    std::unique_ptr<CMainFrame> m_frame;
};

// Runs the event loop until `done` gives true; false when it has not after a generous guard time (a hang,
// not a measure of speed).
bool PumpUntil(const std::function<bool()>& done);

// Shares and selects: the rows `rows` of the share list become the selection.
void SelectShares(CMainFrame& frame, const std::vector<int>& rows);

} // namespace Vuxo::FrameTest
