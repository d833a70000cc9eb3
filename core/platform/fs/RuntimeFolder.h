// The current user's private runtime folder, where the program keeps what only this user's copies may
// see (the single-instance lock and socket). Stateless; safe on any thread that does not change the
// environment at the same time.
#pragma once

#include <string>

namespace Vuxo {

// $XDG_RUNTIME_DIR when it names a private folder, else `fallbackPrefix` followed by the user's id (such
// as "/tmp/corvanta-1000"), made for this user alone when missing. "" when no folder that only this user
// can write to is found. A private folder exists, is no link, belongs to the user and nobody else may
// write to it.
std::string GetPrivateRuntimeFolder(const std::string& fallbackPrefix);

} // namespace Vuxo
