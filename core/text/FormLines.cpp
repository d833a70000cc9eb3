/*
 * Splits a posted multi-line value at each CR or LF, then trims and form-decodes every piece that
 * is not empty.
 */
#include "core/text/FormLines.h"

#include "core/text/StringHelpers.h"
#include "core/text/UrlCoding.h"

namespace Vuxo {

void SplitFormLines(std::vector<std::string>& out, std::string_view text) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            continue;
        }
        std::string piece(text.substr(start, i - start));
        // A CRLF pair gives an empty piece between its two bytes, which the emptiness check below
        // drops.
        start = i + 1;
        Trim(piece, " \t\r\n");
        if (!piece.empty()) {
            out.push_back(FormDecode(piece));
        }
    }
}

} // namespace Vuxo
