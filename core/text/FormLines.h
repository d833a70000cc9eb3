// The entries of a multi-line form value (the "selectedFiles" field a folder page posts): the one splitter
// that both the dispatcher, when it checks the rights of the entries, and the plug-ins, when they serve
// them, use, so that a plug-in never serves an entry whose rights were not checked. Stateless.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Vuxo {

// Appends the entries of `text`: every run of bytes ended by a CR or LF is trimmed of " \t\r\n" and, when
// not empty, form-decoded and appended. Bytes after the last line end are not taken (the page's script
// ends every entry with "\n").
void SplitFormLines(std::vector<std::string>& out, std::string_view text);

} // namespace Vuxo
