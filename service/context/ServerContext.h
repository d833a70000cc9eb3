// What request handling needs of the server object: its settings, shares, accounts, client limits, IP
// filter, hold on password guessing and program folder, the tables of plug-ins, MIME types and texts, plus
// the listening port and the skins the pages show. The server object (QuilloServer) implements it and
// outlives every request; the dispatcher, the processors and the pages only borrow it, and reach the
// program's tables through it alone.
// A module of its own (header-only) below the processors and the dispatcher, so that both take it without
// an arrow pointing up. Every getter is called from connection threads; the objects guard themselves.
#pragma once

#include "service/pages/PageServer.h"

#include <string>

namespace Vuxo {

class AccountStore;
class ConnectionCountLimitManager;
class IPFilter;
class LocalizationStringTable;
class LoginGuard;
class MimeTypeTable;
class MountManager;
class PluginManager;
class QuilloConfig;

class ServerContext : public PageServer {
public:
    virtual QuilloConfig& GetConfig() const = 0;
    virtual MountManager& GetMountManager() const = 0;
    virtual AccountStore& GetAccountStore() const = 0;
    virtual ConnectionCountLimitManager& GetConnectionCountLimitManager() const = 0;
    virtual const IPFilter& GetIPFilter() const = 0;
    virtual LoginGuard& GetLoginGuard() const = 0;
    // The folder that holds mount.ini, skin/, plugin/, Log/ (no trailing "/").
    virtual const std::string& GetProgramFolder() const = 0;
    virtual PluginManager& GetPlugins() const = 0;
    virtual const MimeTypeTable& GetMimeTypes() const = 0;
    // The texts of the user-interface language.
    virtual LocalizationStringTable& GetTexts() const = 0;
};

} // namespace Vuxo
