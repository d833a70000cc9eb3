/*
 * Sends the request's port and address to the running-check path and compares a 200 reply with
 * this program's instance id.
 */
#include "service/maker/RunningCheck.h"

#include "core/http_client/HttpConnection.h"
#include "service/maker/MakerService.h"
#include "service/maker/RunningCheckCancel.h"
#include "service/system/ServerInstanceId.h"

#include <exception>

namespace Vuxo {

bool RunRunningCheck(const RunningCheckRequest& request, RunningCheckCancel* cancel) {
    if (!request.running || request.serviceAddress.empty()) {
        return false;
    }
    HttpConnection connection(kHttpClientGet, MakeServiceUrl(request.serviceAddress, kRunningCheckPath));
    connection.AddField("port", std::to_string(request.port));
    connection.AddField("addr", request.address);
    connection.SetLookup(request.lookup);
    // Declared after the connection, so it is destroyed first and detaches the connection before
    // the connection goes; made before the request so a Cancel during it cuts the request.
    const RunningCheckCancel::Scope cancellable(cancel, connection);
    if (cancellable.CameTooLate()) {
        return false;
    }
    try {
        const std::optional<std::string> reply = FetchShortReply(connection);
        // A non-200 answer gives no reply and so false; otherwise the reply, cut at 199 bytes or a
        // NUL, must equal the id exactly.
        return reply && *reply == GetServerInstanceId();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace Vuxo
