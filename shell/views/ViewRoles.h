// The item-data roles of the views' list models, which the views, their delegates and tests read.
// Constants only.
#pragma once

#include <Qt>

namespace Vuxo {

// Item-data roles of the three list models, besides Qt's display, decoration and tool-tip roles.
enum ViewItemRole : int {
    kImageIndexRole = Qt::UserRole + 1, // int: the row's image, -1 for none
    kTransferIdRole,                    // int: the transfer id of a transfer-status row
    kLogLevelRole,                      // int: the level of a log row
    kShareAliasRole,                    // QString: the share's name
    kShareLocalPathRole,                // QString: the share's local path
};

} // namespace Vuxo
