/*
 * Picks the shown address from the settings and the given host addresses only. A blank host name,
 * or a preferred address the host no longer has, falls through to the next choice.
 */
#include "service/server/LocalAddress.h"

#include "core/text/StringHelpers.h"
#include "service/config/QuilloConfig.h"

#include <algorithm>

namespace Vuxo {

namespace {

std::string Trimmed(std::string text) {
    Trim(text, " \t\r\n");
    return text;
}

} // namespace

std::string ChooseLocalAddress(const QuilloConfig& config, const std::vector<std::string>& hostAddresses) {
    if (config.useHostName.load()) {
        std::string hostName = Trimmed(config.HostName.Get());
        if (!hostName.empty()) {
            return hostName;
        }
    }
    std::string preferred = Trimmed(config.preferredLancardAddress.Get());
    if (!preferred.empty() &&
        std::find(hostAddresses.begin(), hostAddresses.end(), preferred) != hostAddresses.end()) {
        return preferred;
    }
    return hostAddresses.empty() ? std::string(kNoAddress) : hostAddresses.front();
}

} // namespace Vuxo
