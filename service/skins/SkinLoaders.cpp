/*
 * Turns a skin's settings into a registered template and published files from one of two sources:
 * a folder on disk or the members of an open ZIP archive. Both sit behind SkinSource, so LoadSkin
 * holds the single load order. The folder scan, the development folder and the built-in archive
 * each read a setting.ini into a SkinConfig and hand it to LoadSkin with the target manager and
 * file map. Every name from the settings passes the source's Allows check before anything is read.
 * Each public function without explicit targets forwards to the program's own manager and map.
 */
#include "service/skins/SkinLoaders.h"

#include "core/file/FindFileIterator.h"
#include "core/i18n/LocalizationStringTable.h"
#include "core/loader/Loaders.h"
#include "core/loader/Unzip.h"
#include "core/log/Trace.h"
#include "core/text/Utf8.h"
#include "service/mounts/LocalPathCheck.h"
#include "service/skins/SkinConfig.h"
#include "service/skins/SkinManager.h"
#include "service/system/BuiltinFileMap.h"

#include <sstream>

namespace Vuxo {

namespace {

// Where a skin's bytes come from: a folder on disk or the members of an archive.
class SkinSource {
public:
    virtual ~SkinSource() = default;
    // Whether a name from the settings stays inside the skin.
    virtual bool Allows(const std::string& name) const { return IsSkinRelativeName(name); }
    // Fills `bytes` with the named file of the skin; false when it cannot be read.
    virtual bool Read(const std::string& name, ByteBuffer& bytes) = 0;
    // How a file of the skin is named in log texts.
    virtual std::string Describe(const std::string& name) const = 0;
    // The text of the "loading skin" log line.
    virtual std::string LoadingText(const std::string& templateName) const = 0;
};

class FolderSource final : public SkinSource {
public:
    explicit FolderSource(std::string folder) : m_folder(std::move(folder)) {}
    // A link inside the folder must not lead out of it either (an unpacked archive can hold links).
    bool Allows(const std::string& name) const override {
        return IsSkinRelativeName(name) && StaysInsideShare(m_folder, name);
    }
    bool Read(const std::string& name, ByteBuffer& bytes) override {
        // The folder path ends in "/", so "skin/blue/" + "main.html" gives "skin/blue/main.html".
        return LoadFileData(bytes, m_folder + name);
    }
    std::string Describe(const std::string& name) const override { return m_folder + name; }
    std::string LoadingText(const std::string& templateName) const override {
        return m_folder + templateName;
    }

private:
    std::string m_folder;
};

// Holds only a reference to the archive, which must stay open while the source is used. It relies
// on the base class's name check alone.
class ArchiveSource final : public SkinSource {
public:
    ArchiveSource(std::string skinName, Pelk::Unzip& archive)
        : m_skinName(std::move(skinName)), m_archive(archive) {}
    bool Read(const std::string& name, ByteBuffer& bytes) override {
        return LoadZipMember(bytes, name, m_archive);
    }
    std::string Describe(const std::string& name) const override { return m_skinName + "/" + name; }
    // The log line names the skin rather than the template member.
    std::string LoadingText(const std::string&) const override { return m_skinName; }

private:
    std::string m_skinName;
    Pelk::Unzip& m_archive;
};

void RefuseName(const std::string& described) {
    Trace(LOG_ALERT, Tr("스킨이 자기 폴더 밖의 파일을 가리킴: %s"), described.c_str());
}

bool LoadSkin(const SkinConfig& config, const std::string& name, SkinSource& source, SkinManager& skins,
              BuiltinFileMap& files) {
    // An empty template name also fails the check. It is reported as a load failure, because there
    // is no outside file to refuse.
    if (!source.Allows(config.skin)) {
        if (config.skin.empty()) {
            Trace(LOG_ALERT, Tr("스킨 HTML 로드 실패: %s"), source.Describe(config.skin).c_str());
        } else {
            RefuseName(source.Describe(config.skin));
        }
        return false;
    }
    ByteBuffer bytes;
    if (!source.Read(config.skin, bytes)) {
        Trace(LOG_ALERT, Tr("스킨 HTML 로드 실패: %s"), source.Describe(config.skin).c_str());
        return false;
    }
    Trace(LOG_NOTICE, Tr("스킨 로드.. : %s"), source.LoadingText(config.skin).c_str());
    // A template that fails to parse ends the load here, before any listed file is registered.
    if (!skins.AddSkin(name, config.mimeType, bytes.data(), bytes.size())) {
        return false;
    }
    // Files are published under the skin's name: skin "blue" with file "css/a.css" registers
    // "blue/css/a.css".
    const std::string folder = name + "/";
    for (const std::string& file : config.files) {
        if (!source.Allows(file)) {
            // Refused, not fatal: the skin's other files are still served.
            RefuseName(source.Describe(file));
            continue;
        }
        if (!source.Read(file, bytes)) {
            Trace(LOG_ALERT, Tr("스킨 sysrp-file 로드 실패: %s"), source.Describe(file).c_str());
            // An unreadable file stops the rest of the list. The skin still counts as loaded, and
            // true is returned.
            break;
        }
        files.Register(folder + file, bytes.data(), bytes.size());
    }
    return true;
}

// The settings of a skin from the bytes of its "setting.ini" (no byte-order-mark handling).
void ReadConfig(SkinConfig& config, const ByteBuffer& bytes) {
    std::istringstream stream(std::string(bytes.begin(), bytes.end()));
    config.Load(stream);
}

// Loads the skin whose folder (ending in "/") holds a readable "setting.ini"; silent without one.
void LoadSkinFolder(const std::string& folder, const std::string& name, SkinManager& skins,
                    BuiltinFileMap& files) {
    ByteBuffer settings;
    // A folder without a readable setting.ini is not a skin and is passed over without a log.
    if (!LoadFileData(settings, folder + "setting.ini")) {
        return;
    }
    SkinConfig config;
    ReadConfig(config, settings);
    LoadSkinFromDirectory(config, folder, name, skins, files);
}

std::string JoinFolder(const std::string& programFolder, const char* relative) {
    // Example: "" gives "skin", and both "/opt/q" and "/opt/q/" give "/opt/q/skin". A relative
    // part that ends in "/" keeps it, as with "res/skin/".
    if (programFolder.empty()) {
        return relative;
    }
    return programFolder.back() == '/' ? programFolder + relative : programFolder + "/" + relative;
}

} // namespace

bool IsSkinRelativeName(const std::string& name) {
    // IsSafeShareRest checks the form. Emptiness is refused here so that a missing template name
    // cannot pass.
    return !name.empty() && IsSafeShareRest(name);
}

bool LoadSkinFromDirectory(const SkinConfig& config, const std::string& folder, const std::string& name,
                           SkinManager& skins, BuiltinFileMap& files) {
    FolderSource source(folder);
    return LoadSkin(config, name, source, skins, files);
}

bool LoadSkinFromDirectory(const SkinConfig& config, const std::string& folder, const std::string& name) {
    return LoadSkinFromDirectory(config, folder, name, SkinManager::GetInstance(),
                                 BuiltinFileMap::GetInstance());
}

bool LoadSkinFromZip(const SkinConfig& config, const std::string& name, Pelk::Unzip& archive,
                     SkinManager& skins, BuiltinFileMap& files) {
    ArchiveSource source(name, archive);
    return LoadSkin(config, name, source, skins, files);
}

bool LoadSkinFromZip(const SkinConfig& config, const std::string& name, Pelk::Unzip& archive) {
    return LoadSkinFromZip(config, name, archive, SkinManager::GetInstance(), BuiltinFileMap::GetInstance());
}

bool LoadBuiltinSkin(SkinManager& skins, BuiltinFileMap& files) {
    ByteBuffer zip;
    Pelk::Unzip archive;
    if (LoadResourceData(zip, kBuiltinSkinResourceId, "BINARY")) {
        archive.OpenFromMemory(zip.data(), zip.size());
    }
    ByteBuffer settings;
    LoadZipMember(settings, "setting.ini", archive);
    SkinConfig config;
    ReadConfig(config, settings);
    // The name is made the default before the load and stays so even when the load fails.
    // GetTemplate then serves the fallback text for it.
    skins.SetDefaultSkin(kBuiltinSkinName);
    return LoadSkinFromZip(config, kBuiltinSkinName, archive, skins, files);
}

bool LoadBuiltinSkin() {
    return LoadBuiltinSkin(SkinManager::GetInstance(), BuiltinFileMap::GetInstance());
}

void LoadSkins(const std::string& programFolder, const std::string& defaultSkin, SkinManager& skins,
               BuiltinFileMap& files) {
    const std::string skinFolder = JoinFolder(programFolder, "skin");
    // The default-constructed iterator serves as the end. Entries are visited in the order the
    // iterator yields them.
    for (FindFileIterator entry(skinFolder), end; entry != end; ++entry) {
        // A name that is not UTF-8 could not be addressed by a URL; such folders are passed over.
        if (!entry->IsDirectory() || !IsValidUtf8(entry->name)) {
            continue;
        }
        LoadSkinFolder(skinFolder + "/" + entry->name + "/", entry->name, skins, files);
    }
    // Loaded after the scanned folders. If skin/ also held a folder with this name, this template
    // replaces that one and the first MIME type is kept.
    LoadSkinFolder(JoinFolder(programFolder, "res/skin/"), kDevelopSkinName, skins, files);

    // Applied after every load, so the chosen name may be any folder skin or the development skin.
    // An empty name leaves the current default, for example the built-in one, in place.
    if (!defaultSkin.empty()) {
        ApplyDefaultSkin(skins, defaultSkin);
    }
}

void ApplyDefaultSkin(SkinManager& skins, const std::string& name) {
    // Only a registered name is made the default, which is what SetDefaultSkin expects its callers
    // to check.
    if (skins.HasSkin(name)) {
        skins.SetDefaultSkin(name);
        Trace(LOG_NOTICE, Tr("%s 스킨을 기본스킨으로 설정"), name.c_str());
    } else {
        Trace(LOG_WARNING, Tr("기본스킨으로 지정된 %s 스킨이 없음!"), name.c_str());
    }
}

void LoadSkins(const std::string& programFolder, const std::string& defaultSkin) {
    LoadSkins(programFolder, defaultSkin, SkinManager::GetInstance(), BuiltinFileMap::GetInstance());
}

void LoadBuiltinFiles(BuiltinFileMap& files) {
    ByteBuffer bytes;
    if (LoadResourceData(bytes, kRobotsResourceId, "BINARY")) {
        files.Register("robots.txt", bytes.data(), bytes.size());
    }
    // The buffer is reused. It is emptied so that the second resource starts from no bytes,
    // whatever the loader does with existing contents.
    bytes.clear();
    if (LoadResourceData(bytes, kFaviconResourceId, "BINARY")) {
        files.Register("favicon.ico", bytes.data(), bytes.size());
    }
}

void LoadBuiltinFiles() {
    LoadBuiltinFiles(BuiltinFileMap::GetInstance());
}

} // namespace Vuxo
