/*
 * Looks a key up in a request's field map and copies its value out, either returning it or filling
 * a caller's string.
 */
#include "service/dispatch/MapHelpers.h"

#include <string_view>

namespace Vuxo {

std::string GetMapValue(const HttpFieldMap& map, std::string_view key) {
    const auto found = map.find(key);
    // An absent key and a key whose value is empty both give an empty string; FindMapValue tells
    // them apart.
    return found != map.end() ? found->second : std::string();
}

bool FindMapValue(const HttpFieldMap& map, std::string_view key, std::string& value) {
    const auto found = map.find(key);
    if (found == map.end()) {
        return false;
    }
    value = found->second;
    return true;
}

} // namespace Vuxo
