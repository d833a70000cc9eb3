// Where a request that changes something (an upload, a new folder, a logout) comes from, as far as its
// headers show: a page of any site can make a visitor's browser send one, with the credentials the
// browser holds for this server.
// A POST is a browser's only with an "Origin" header (browsers always send one on a POST), so a POST
// without one is a script's and is served; "null" or another origin is refused. A GET (or HEAD) is served
// only with positive evidence, because browsers send no "Origin" on a GET navigation and no
// "Sec-Fetch-*" to a plain-HTTP host that is not local, and a page can send no "Referer" at all:
// "Sec-Fetch-Site" of the same origin (or "none": the person typed the address), else an "Origin" of the
// request's own host and port, else a same-origin "Referer" naming a folder page of this server or the
// request's own page, never a file of a share (a page stored there is sandboxed, yet its address is this
// server's). Never when "Sec-Fetch-Dest" says a page loads it as a picture, sound, script and the like.
// Stateless; any thread.
#pragma once

#include "core/http/HeaderParsing.h"

#include <functional>
#include <string>
#include <string_view>

namespace Vuxo {

enum class ChangeSource {
    kOwnPage,     // this server's own page, the person at the browser, or a script
    kAnotherSite, // the browser says a page of another site or port (or without an origin) sent it
    kUnproven,    // nothing shows that a page of this server sent it as a link, form or script request
};

// Whether the server answers a decoded request path (without its leading "/") with a file of a share.
using SharedFileTest = std::function<bool(const std::string& path)>;

// `requestPath` is the decoded path of the request itself.
ChangeSource JudgeChangeSource(const HttpFieldMap& headers, bool isPost, const std::string& requestPath,
                               const SharedFileTest& isSharedFile);

} // namespace Vuxo
