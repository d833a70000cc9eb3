#include "plugin/sdk/SelectionLines.h"

#include "core/text/PathHelpers.h"

namespace Vuxo {

bool IsSafeSelectionName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) {
        return false;
    }
    if (name.back() == '/') {
        name.remove_suffix(1);
    }
    // "/" alone separates: the name is opened below the page's folder, where "\" is a byte of a name.
    return !HasParentSegment(name, kSlash) &&
           !AnySegment(name, kSlash, [](std::string_view part) { return part.empty() || part == "."; });
}

} // namespace Vuxo
