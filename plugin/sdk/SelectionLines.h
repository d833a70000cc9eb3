// The check of the names in the "selectedFiles" form field that a folder page posts (core/text's
// SplitFormLines takes the field apart). Free functions without state.
#pragma once

#include <string_view>

namespace Vuxo {

// True when a selected name stays inside the folder of the page: not empty, no NUL byte, not absolute,
// and no empty, "." or ".." component (one trailing "/" marks a folder and is allowed).
bool IsSafeSelectionName(std::string_view name);

} // namespace Vuxo
