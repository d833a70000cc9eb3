/*
 * Judges MIME types by fixed lists: BareType strips parameters, blanks and case, then MayRunScript
 * and ListsAddresses match it against the lists, while ProgramFileType pins the script and style
 * types before falling back to the table.
 */
#include "service/mime/ContentKinds.h"

#include "core/text/StringHelpers.h"
#include "service/mime/MimeTypeTable.h"

#include <array>
#include <string>

namespace Vuxo {

namespace {

constexpr std::array<std::string_view, 9> kPassiveTypes = {
    "text/plain", "text/css",         "text/csv",        "text/tab-separated-values", "text/vtt",
    "text/x-vtt", "application/json", "application/pdf", "application/x-subrip",
};

// Matched as prefixes, and only when something follows the slash, so a bare "image/" still may run
// script.
constexpr std::array<std::string_view, 4> kPassiveTopTypes = {"image/", "audio/", "video/", "font/"};

// "asx" shares its type with the media container "asf" in the built-in table, so extensions count too.
constexpr std::array<std::string_view, 14> kPlaylistTypes = {
    "audio/x-mpegurl",      "audio/mpegurl",        "application/x-mpegurl", "application/vnd.apple.mpegurl",
    "audio/x-scpls",        "audio/scpls",          "video/x-ms-asx",        "audio/x-ms-asx",
    "audio/x-ms-wax",       "video/x-ms-wvx",       "video/x-ms-wmx",        "audio/x-pn-realaudio",
    "application/xspf+xml", "application/dash+xml",
};

constexpr std::array<std::string_view, 12> kPlaylistExtensions = {
    "m3u", "m3u8", "pls", "asx", "wax", "wvx", "wmx", "ram", "rmm", "xspf", "wpl", "mpd",
};

std::string BareType(std::string_view mimeType) {
    // Everything from the first ';' is dropped: "Text/HTML; charset=utf-8" becomes "text/html".
    std::string type(mimeType.substr(0, mimeType.find(';')));
    Trim(type, " \t");
    ToLower(type);
    return type;
}

bool IsListed(std::string_view word, const auto& list) {
    for (std::string_view entry : list) {
        if (EqualsIgnoringCase(word, entry)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool ListsAddresses(std::string_view mimeType, std::string_view extension) {
    return IsListed(BareType(mimeType), kPlaylistTypes) || IsListed(extension, kPlaylistExtensions);
}

bool MayRunScript(std::string_view mimeType) {
    const std::string type = BareType(mimeType);
    // The exact passive list is checked first, so "text/plain" or "application/json" is false
    // before any substring test.
    if (IsListed(type, kPassiveTypes)) {
        return false;
    }
    // "image/svg+xml" is a document with script; so is any XML or HTML under a media type.
    if (type.find("xml") != std::string::npos || type.find("svg") != std::string::npos ||
        type.find("html") != std::string::npos) {
        return true;
    }
    // Only types not caught above reach the prefix test: "image/png" is false here, while
    // "image/svg+xml" already returned true.
    for (std::string_view top : kPassiveTopTypes) {
        if (type.size() > top.size() && type.compare(0, top.size(), top) == 0) {
            return false;
        }
    }
    // Anything else, an empty type included, may run script.
    return true;
}

std::string_view ProgramFileType(const MimeTypeTable& table, std::string_view extension) {
    if (EqualsIgnoringCase(extension, "js") || EqualsIgnoringCase(extension, "mjs")) {
        return "text/javascript";
    }
    if (EqualsIgnoringCase(extension, "css")) {
        return "text/css";
    }
    // Other extensions, and unknown ones, take the table's type, kDefaultType when absent.
    return table.GetMimeType(extension);
}

} // namespace Vuxo
