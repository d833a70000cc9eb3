/*
 * Finds, lists and loads the language files kept in the program folder's language folder. The
 * first four lines of each UTF-8 file are its header (marker, note, language name, display text),
 * read by ReadLanguageHeader; the rest is the body handed to a LocalizationStringTable.
 * ListLanguages puts the built-in Korean entry first, then each readable file sorted by name. An
 * empty file name stands for the built-in language throughout.
 */
#include "service/language/LanguageFiles.h"

#include "core/file/FindFileIterator.h"
#include "core/i18n/LocalizationStringTable.h"
#include "core/loader/Loaders.h"
#include "core/text/StringHelpers.h"
#include "core/text/Utf8.h"

#include <algorithm>
#include <sstream>

namespace Vuxo {

namespace {

// Header lines are kept to 127 bytes, as the language lists show them.
constexpr size_t kHeaderLineLimit = 127;
constexpr const char* kHeaderBlanks = "\r\n\t ";

// The second trim is needed because the cut to 127 bytes can end on a blank.
std::string HeaderLine(std::string line) {
    Trim(line, kHeaderBlanks);
    line.resize(Utf8CutLength(line, kHeaderLineLimit));
    Trim(line, kHeaderBlanks);
    return line;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string LanguageFolder(const std::string& programFolder) {
    return programFolder + "/" + kLanguageFolder;
}

// The file's text after the byte-order mark, with `info` filled from its header; the stream is left at the
// first body line.
bool OpenLanguageFile(const std::string& path, std::istringstream& text, LanguageInfo& info) {
    std::string bytes;
    if (!LoadUtf8TextFile(bytes, path)) {
        return false;
    }
    // ReadLanguageHeader consumes the four header lines, so the stream is left at the body.
    text.str(std::move(bytes));
    return ReadLanguageHeader(text, info);
}

} // namespace

LanguageInfo BuiltInLanguage() {
    return LanguageInfo{u"", u"한국어", u"언어: 한국어 (default)", ""};
}

bool ReadLanguageHeader(std::istream& in, LanguageInfo& out) {
    std::string lines[4];
    for (std::string& line : lines) {
        // A file with fewer than four lines is refused. Trimming also drops the "\r" of CRLF
        // lines, so the marker still compares equal.
        if (!std::getline(in, line)) {
            return false;
        }
        line = HeaderLine(std::move(line));
    }
    if (lines[0] != kLanguageFileMagic) {
        return false;
    }
    out.note = Utf8ToWide(lines[1]);
    out.languageName = Utf8ToWide(lines[2]);
    out.displayText = Utf8ToWide(lines[3]);
    return true;
}

std::vector<LanguageInfo> ListLanguages(const std::string& programFolder) {
    const std::string folder = LanguageFolder(programFolder);
    std::vector<std::string> names;
    for (const FindFileData& entry : FindFileRange(folder)) {
        // Only regular files with the language suffix and a name in valid UTF-8 are listed.
        if (entry.IsRegularFile() && EndsWith(entry.name, kLanguageFileSuffix) && IsValidUtf8(entry.name)) {
            names.push_back(entry.name);
        }
    }
    // The folder search has no order of its own; the list is the same on every start.
    std::sort(names.begin(), names.end());

    std::vector<LanguageInfo> languages{BuiltInLanguage()};
    const std::string prefix = folder + "/";
    for (const std::string& name : names) {
        std::istringstream text;
        LanguageInfo info;
        // A file whose header does not read is left out of the list without notice.
        if (OpenLanguageFile(prefix + name, text, info)) {
            info.fileName = name;
            languages.push_back(std::move(info));
        }
    }
    return languages;
}

// Refuses names that would stand for the folder itself, its parent, or a path holding a slash.
bool IsPlainLanguageFileName(const std::string& fileName) {
    return !fileName.empty() && fileName != "." && fileName != ".." &&
           fileName.find('/') == std::string::npos && fileName.find('\0') == std::string::npos;
}

bool LoadLanguage(const std::string& programFolder, const std::string& fileName,
                  LocalizationStringTable& table) {
    // The built-in language needs no file, so the table is left as it is.
    if (fileName.empty()) {
        return true;
    }
    if (!IsPlainLanguageFileName(fileName)) {
        return false;
    }
    std::istringstream text;
    LanguageInfo info;
    if (!OpenLanguageFile(LanguageFolder(programFolder) + "/" + fileName, text, info)) {
        return false;
    }
    // Only the body is parsed here; the header has already been read past.
    return table.Load(text);
}

// "ko", "ko_KR.UTF-8" and "ko@x" give the built-in language; "kok" or "en_US" give "English.wul".
std::string LanguageFileForLocale(const std::string& locale) {
    // "ko" alone or followed by a territory, a code set or a modifier.
    const bool korean = locale.rfind("ko", 0) == 0 &&
                        (locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@');
    return korean ? std::string() : std::string("English.wul");
}

} // namespace Vuxo
