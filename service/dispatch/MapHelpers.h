// Small helpers on the request's parameter maps, shared by the dispatcher and the processors. Stateless;
// safe from any thread.
#pragma once

#include "core/http/HeaderParsing.h"

#include <string>
#include <string_view>

namespace Vuxo {

// The value under the key, or "" when the key is absent.
std::string GetMapValue(const HttpFieldMap& map, std::string_view key);

// True and the value filled when the key is present; false and the value left alone otherwise.
bool FindMapValue(const HttpFieldMap& map, std::string_view key, std::string& value);

} // namespace Vuxo
