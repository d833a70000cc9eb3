/*
 * Keeps the in-memory files as shared, immutable byte vectors behind one reader-writer lock.
 */
#include "service/system/BuiltinFileMap.h"

namespace Vuxo {

BuiltinFileMap& BuiltinFileMap::GetInstance() {
    static BuiltinFileMap files;
    return files;
}

void BuiltinFileMap::Register(const std::string& key, const char* data, std::size_t length) {
    // The copy is made before the lock is taken, so readers wait only for the swap. Null data
    // registers an empty file, whatever the length.
    auto bytes = data ? std::make_shared<const Bytes>(data, data + length) : std::make_shared<const Bytes>();
    WriterLock guard(m_mutex);
    m_files.insert_or_assign(key, std::move(bytes));
}

void BuiltinFileMap::Clear() {
    WriterLock guard(m_mutex);
    m_files.clear();
}

std::shared_ptr<const BuiltinFileMap::Bytes> BuiltinFileMap::Find(std::string_view key) const {
    ReaderLock guard(m_mutex);
    const auto found = m_files.find(key);
    // The returned reference keeps the bytes alive after a Clear or a replacing Register.
    return found == m_files.end() ? nullptr : found->second;
}

std::size_t BuiltinFileMap::GetCount() const {
    ReaderLock guard(m_mutex);
    return m_files.size();
}

} // namespace Vuxo
