// Helpers of the view tests: a share folder with its own mount.ini and mount manager. Trace lines are
// collected with the fixtures' TraceLog; the message-box fake is the shell tests' one
// (shell/platform/PlatformFakes.h).
#pragma once

#include "fixtures/support/TempDir.h"
#include "service/config/QuilloConfig.h"
#include "service/mounts/MountManager.h"

#include <memory>
#include <string>
#include <vector>

namespace Vuxo::ViewTest {

// A temporary program folder with a mount.ini, the configuration over it and a mount manager.
class ShareFolder {
public:
    ShareFolder();

    // Makes a folder, or a file, below the temporary folder and gives its path.
    std::string MakeFolder(const std::string& name) { return m_dir.MakeFolder(name); }
    std::string MakeFile(const std::string& name) { return m_dir.Write(name, "content"); }
    std::string Path(const std::string& name) const { return m_dir.Path(name); }

    QuilloConfig& Config() { return *m_config; }
    MountManager& Mounts() { return *m_mounts; }

    // The share names as mount.ini now holds them, read back by a fresh configuration and manager.
    std::vector<std::string> SavedShareNames() const;

private:
    Fixtures::TempDir m_dir;
    std::unique_ptr<QuilloConfig> m_config;
    std::unique_ptr<MountManager> m_mounts;
};

} // namespace Vuxo::ViewTest
