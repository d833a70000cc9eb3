// The address the server is shown under when the public one is not used or not known yet, chosen without
// the network from the settings and this host's addresses. The server object shows it at once (so the
// address box is never empty) and replaces it with the public address when one comes. A free function.
#pragma once

#include <string>
#include <vector>

namespace Vuxo {

class QuilloConfig;

// The failure marker: no address is known.
constexpr const char* kNoAddress = "?.?.?.?";

// The configured host name (`useHostName`, when it is not blank), else the preferred network address
// while this host still has it, else the first of `hostAddresses`, else kNoAddress.
std::string ChooseLocalAddress(const QuilloConfig& config, const std::vector<std::string>& hostAddresses);

} // namespace Vuxo
