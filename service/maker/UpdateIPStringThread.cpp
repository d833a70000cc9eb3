/*
 * The thread's Run fetches once through FetchPublicAddress and hands only a parsed address to the
 * store callback; the free functions do the request, logging and parsing and may be used without
 * the thread.
 */
#include "service/maker/UpdateIPStringThread.h"

#include "core/i18n/LocalizationStringTable.h"
#include "core/log/Trace.h"
#include "core/platform/net/SocketCalls.h"
#include "core/text/StringHelpers.h"
#include "service/maker/MakerService.h"

namespace Vuxo {

namespace {

constexpr const char* kBlanks = " \t\r\n";

} // namespace

UpdateIPStringThread::UpdateIPStringThread(const std::string& serviceAddress, StoreFunction store,
                                           Net::BlockingLookup lookup)
    : m_connection(kHttpClientGet, MakeServiceUrl(serviceAddress, kPublicAddressPath)),
      m_store(std::move(store)) {
    m_connection.SetLookup(std::move(lookup));
}

UpdateIPStringThread::~UpdateIPStringThread() {
    // Runs while m_connection and m_store still exist, since members are destroyed only after this
    // body.
    Stop();
}

int UpdateIPStringThread::Run() {
    if (const std::optional<std::string> address = FetchPublicAddress(m_connection)) {
        m_store(*address);
    }
    return 0;
}

std::optional<std::string> FetchPublicAddress(HttpConnection& connection) {
    Trace(LOG_NOTICE, "%s", Tr("외부에서 주소 얻어오기 시도중.."));
    std::optional<std::string> address;
    try {
        if (const std::optional<std::string> reply = FetchShortReply(connection)) {
            address = ParsePublicAddressReply(*reply);
        }
    } catch (const std::exception&) {
        // Any exception thrown by the request counts as no address.
        address.reset();
    }
    if (address) {
        Trace(LOG_NOTICE, Tr("외부에서 주소 얻어오기 성공. 주소 : %s"), address->c_str());
    } else if (!connection.IsCancelled()) {
        Trace(LOG_ERROR, "%s", Tr("외부에서 주소 얻어오기 실패."));
    }
    return address;
}

std::optional<std::string> ParsePublicAddressReply(std::string text) {
    Trim(text, kBlanks);
    if (!Net::ParseDotted(text)) {
        return std::nullopt;
    }
    return text;
}

} // namespace Vuxo
