/*
 * Replaces the five HTML-special characters byte by byte with entities and copies every other
 * byte, UTF-8 included, unchanged.
 */
#include "service/pages/HtmlEscape.h"

namespace Vuxo {

std::string HtmlEscape(std::string_view text) {
    std::string escaped;
    // One eighth extra room is reserved for entities, so 80 bytes reserve 90; more entities just
    // make the string grow.
    escaped.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
            break;
        }
    }
    return escaped;
}

} // namespace Vuxo
