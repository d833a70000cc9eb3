// The Authorization header, read before anyone is logged in: any value parses without a fault into no
// scheme, Digest or Basic; Basic credentials split at their first colon and match only themselves; the
// user and password that any value gives come back through a Basic header built from them; and the
// challenge built from any realm stays one quoted header value.
#include "core/http_headers/HttpAuthorization.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::string Base64(std::string_view bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        }
        if (i + 2 < bytes.size()) {
            group |= static_cast<uint8_t>(bytes[i + 2]);
        }
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
    return out;
}

void CheckChallenge(std::string_view realm) {
    const std::string challenge =
        Vuxo::MakeAuthenticateChallenge(realm, Vuxo::HttpAuthorization::kSchemeBasic);
    const std::string_view head = "Basic realm=\"";
    Require(challenge.compare(0, head.size(), head) == 0 && challenge.size() > head.size());
    Require(challenge.back() == '"');
    Require(challenge.find_first_of("\r\n") == std::string::npos);
    // Inside the quotes every quote and backslash is escaped: the value ends only at its last byte.
    for (size_t i = head.size(); i + 1 < challenge.size(); ++i) {
        if (challenge[i] == '\\') {
            ++i;
            Require(i + 1 < challenge.size());
        } else {
            Require(challenge[i] != '"');
        }
    }
    Require(Vuxo::MakeAuthenticateChallenge(realm, 7).empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    const Vuxo::HttpAuthorization record(value);
    const int scheme = record.GetScheme();
    Require(scheme == Vuxo::HttpAuthorization::kSchemeNone ||
            scheme == Vuxo::HttpAuthorization::kSchemeBasic ||
            scheme == Vuxo::HttpAuthorization::kSchemeDigest);
    const std::string user = record.GetUserName();
    const std::string& password = record.GetPassword();
    if (scheme != Vuxo::HttpAuthorization::kSchemeBasic) {
        Require(user.empty() && password.empty());
        Require(!record.Check(user, password));
    } else {
        Require(user.find(':') == std::string::npos);
        Require(user.size() + password.size() < size);
        Require(record.Check(user, password) == !user.empty());
        Require(!record.Check(user + "x", password) && !record.Check(user, password + "x"));
        // The same credentials sent again, in another letter case of the scheme word, read the same.
        const Vuxo::HttpAuthorization again("bAsIc \t" + Base64(user + ":" + password) + " \r\nX");
        Require(again.GetScheme() == Vuxo::HttpAuthorization::kSchemeBasic);
        Require(again.GetUserName() == user && again.GetPassword() == password);
    }
    // The value read as a user name and password of their own (split at the first colon) comes back too.
    const size_t colon = value.find(':');
    if (colon != std::string_view::npos) {
        const Vuxo::HttpAuthorization own("Basic " + Base64(value));
        Require(own.GetUserName() == value.substr(0, colon) && own.GetPassword() == value.substr(colon + 1));
    }
    CheckChallenge(value);
    return 0;
}
