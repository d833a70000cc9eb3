#include "service/subdir/SubdirTemplate.h"

#include "core/loader/Loaders.h"
#include "core/platform/sync/Mutex.h"
#include "core/template/TextTemplate.h"

namespace Vuxo {

namespace {

// Every subfolder page reads the template; a load replaces it whole.
struct CurrentTemplate {
    SharedMutex mutex;
    std::shared_ptr<const TextTemplate> current GUARDED_BY(mutex);
};

CurrentTemplate& Current() {
    // Never destroyed: a connection thread may still render while the program exits.
    static CurrentTemplate* holder = new CurrentTemplate;
    return *holder;
}

} // namespace

bool LoadSubdirTemplate() {
    ByteBuffer bytes;
    if (!LoadResourceData(bytes, kSubdirTemplateResourceId, "BINARY")) {
        return false;
    }
    auto parsed = std::make_shared<TextTemplate>();
    if (!parsed->Parse(bytes.data(), bytes.size())) {
        return false;
    }
    CurrentTemplate& holder = Current();
    WriterLock lock(holder.mutex);
    holder.current = std::move(parsed);
    return true;
}

std::shared_ptr<const TextTemplate> GetSubdirTemplate() {
    CurrentTemplate& holder = Current();
    {
        ReaderLock lock(holder.mutex);
        if (holder.current) {
            return holder.current;
        }
    }
    LoadSubdirTemplate();
    ReaderLock lock(holder.mutex);
    return holder.current;
}

} // namespace Vuxo
