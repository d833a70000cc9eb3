/*
 * Keeps the plug-in registry: LoadPlugin loads a record with no lock held and then adds it under
 * the writer lock, lookups take the reader lock and hand out shared references, and UnloadAll
 * empties the map in one swap before releasing the records outside the lock. ListPlugins works
 * from a copied snapshot, so rights checks run with no lock held. LoadPlugins rebuilds the whole
 * registry from the program's plug-in folder.
 */
#include "service/plugins/PluginManager.h"

#include "core/file/FindFileIterator.h"
#include "core/i18n/LocalizationStringTable.h"
#include "core/log/Trace.h"
#include "core/text/StringHelpers.h"
#include "service/accounts/AuthoritySet.h"

#include <utility>

namespace Vuxo {

PluginManager::PluginManager() = default;

PluginManager::~PluginManager() {
    UnloadAll();
}

PluginManager& PluginManager::GetInstance() {
    static PluginManager manager;
    return manager;
}

bool PluginManager::LoadPlugin(const std::string& path, std::string* error) {
    // The library is loaded and started before the lock is taken, so a slow load never holds up
    // lookups on connection threads.
    auto record = std::make_shared<PluginRecord>();
    if (!record->Load(path)) {
        if (error != nullptr) {
            *error = record->GetLoadError();
        }
        return false;
    }
    {
        WriterLock lock(m_lock);
        // emplace never replaces an entry: when the id is taken, inserted is false, the first
        // plug-in keeps its place and this record is dropped below.
        const auto [position, inserted] = m_plugins.emplace(record->GetId(), record);
        if (inserted) {
            return true;
        }
    }
    // `record` is released here, outside the lock.
    if (error != nullptr) {
        *error = "a plug-in with the id \"" + record->GetId() + "\" is loaded already";
    }
    return false;
}

void PluginManager::UnloadAll() {
    PluginMap released;
    {
        WriterLock lock(m_lock);
        // The registry is empty from this point on; records already handed out to requests stay
        // alive through their own references.
        released.swap(m_plugins);
    }
    // In id order, and outside the lock: Finalize runs here for every plug-in no request holds.
    for (auto& [id, record] : released) {
        // Dropping the registry's reference ends a plug-in only when no request still holds it;
        // otherwise the last request to let go releases it.
        record.reset();
    }
}

bool PluginManager::HasPlugin(const std::string& id) const {
    ReaderLock lock(m_lock);
    return m_plugins.count(id) != 0;
}

std::shared_ptr<const PluginRecord> PluginManager::GetPlugin(const std::string& id) const {
    ReaderLock lock(m_lock);
    const auto found = m_plugins.find(id);
    return found != m_plugins.end() ? found->second : nullptr;
}

// References are copied under the reader lock so callers can call into the records, such as a
// plug-in's rights check, after the lock is released.
std::vector<std::shared_ptr<const PluginRecord>> PluginManager::Snapshot() const {
    ReaderLock lock(m_lock);
    std::vector<std::shared_ptr<const PluginRecord>> records;
    records.reserve(m_plugins.size());
    for (const auto& [id, record] : m_plugins) {
        records.push_back(record);
    }
    return records;
}

void PluginManager::ListPlugins(std::vector<PluginInfo>& out, const AuthoritySet* rights) const {
    out.clear();
    for (const std::shared_ptr<const PluginRecord>& record : Snapshot()) {
        if (record->HasRequiredAuthority(rights)) {
            out.push_back(PluginInfo{record->GetId(), record->GetName(), record->GetType()});
        }
    }
}

void LoadPlugins(const std::string& programFolder, PluginManager& manager) {
    // A rescan replaces the registry instead of adding to it; without this, every plug-in found
    // again would fail as a duplicate id.
    manager.UnloadAll();
    const std::string pluginFolder = programFolder + "/plugin";
    for (const FindFileData& entry : FindFileRange(pluginFolder)) {
        if (!entry.IsDirectory()) {
            continue;
        }
        // For example, the folder "zip" gives "<programFolder>/plugin/zip/zip.so".
        const std::string path = pluginFolder + "/" + entry.name + "/" + entry.name + ".so";
        Trace(LOG_NOTICE, Tr("플러그인 로드.. : %s"), path.c_str());
        std::string error;
        if (!manager.LoadPlugin(path, &error)) {
            // The translated line is formatted on its own, bounded by kTraceTextLimit + 1, and the
            // loader's reason is then appended in parentheses.
            const std::string line =
                FormatString(kTraceTextLimit + 1, Tr("플러그인 로드 실패 : %s"), path.c_str());
            Trace(LOG_WARNING, "%s (%s)", line.c_str(), error.c_str());
        }
    }
}

void UnloadPlugins(PluginManager& manager) {
    manager.UnloadAll();
}

} // namespace Vuxo
