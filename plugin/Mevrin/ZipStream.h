// The ZIP writer of the plug-in Mevrin: stored (uncompressed) entries named in code page 949, each
// followed by a data descriptor so the CRC-32 is computed while the file streams, then the central
// directory. A name that is not plain ASCII also carries its UTF-8 form in an Info-ZIP Unicode Path
// extra field, so tools that do not read code page 949 still show it. ZIP64 records appear where a size,
// an offset or the entry count needs them, and in every local header of an archive with a Unicode Path;
// the length announced before the first byte always holds. Owned by one request and used by its thread;
// the files' data is read by a ReadAheadContent while the archive goes out.
#pragma once

#include "plugin/sdk/ArchiveStream.h"
#include "plugin/sdk/ReadAheadContent.h"

#include <exception>
#include <string>
#include <vector>

namespace Vuxo {

// Refuses the whole selection before anything is sent (names the code page cannot express).
class zs_exception : public std::exception {
public:
    explicit zs_exception(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

struct ZipEntry : ArchiveEntry {
    std::string name;         // code page 949, "/" between components, a folder ends with "/"
    std::string unicodeExtra; // the whole Unicode Path extra field; empty for a plain ASCII name
};

class CZipStream : public CArchiveStream {
public:
    explicit CZipStream(CorvantaRequestProcessor& processor) : CArchiveStream(processor) {}

    uint64_t GetTotalSize() const override;
    bool WriteAll() override;
    const std::string& GetContentType() const override;

    const std::vector<ZipEntry>& GetEntries() const { return m_entries; }

protected:
    bool AddEntry(const std::string& rel, const EntryStatus& status) override;

private:
    struct EntryPlan {
        uint64_t localOffset = 0;
        bool zip64Sizes = false; // the sizes need 64 bits: ZIP64 in the local and the central header
        bool zip64Local = false; // a ZIP64 field in the local header and a 64-bit data descriptor
        bool zip64Offset = false;
    };
    struct Plan {
        std::vector<EntryPlan> entries;
        uint64_t centralOffset = 0;
        uint64_t centralSize = 0;
        bool zip64End = false;
        uint64_t totalSize = 0;
    };

    Plan MakePlan() const;
    void WriteEntry(ZipEntry& entry, const EntryPlan& plan, ReadAheadContent& content);
    void WriteCentralDirectoryAndEnd(const Plan& plan);

    std::vector<ZipEntry> m_entries;
};

} // namespace Vuxo
