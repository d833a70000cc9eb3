/*
 * Gives view tests a temporary program folder with a configuration and mount manager over it, and
 * reads saved share names back from disk.
 */
#include "ViewTestSupport.h"

namespace Vuxo::ViewTest {

// m_dir is declared before m_config, so the folder exists when the configuration is built over it.
ShareFolder::ShareFolder()
    : m_config(std::make_unique<QuilloConfig>(m_dir.MakeFolder("program"))),
      m_mounts(std::make_unique<MountManager>(*m_config)) {}

std::vector<std::string> ShareFolder::SavedShareNames() const {
    // A fresh configuration reads what mount.ini holds on disk, not the live manager's memory.
    QuilloConfig config(m_dir.Path("program"));
    MountManager mounts(config);
    std::vector<std::string> names;
    mounts.ListMountNames(names);
    return names;
}

} // namespace Vuxo::ViewTest
