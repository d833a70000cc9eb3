/*
 * Reads request heads and url-encoded fields from text that has already been received.
 * ParseRequestHead first runs CheckRequestLine and HasBareLineBreak to set `fault`. It then reads
 * the three words and every header line leniently, so the fields are filled even when the head is
 * refused. Query strings and form bodies are split at '&', and each piece goes through Trimmed,
 * FormDecode and StoreFirst, so the first value of a name wins. FindHeaderEnd and FindLineEnd
 * search only the newly received tail of a growing buffer.
 */
#include "core/http/HeaderParsing.h"

#include "core/text/StringHelpers.h"
#include "core/text/UrlCoding.h"

#include <algorithm>
#include <cstring>

namespace Vuxo {

namespace {

constexpr std::string_view kBlanks = "\r\n\t ";

void SkipSpace(std::string_view text, size_t& pos) {
    while (pos < text.size() && IsSpace(text[pos])) {
        ++pos;
    }
}

// The word is empty when only space is left. `pos` is left just after the word, which is where the
// next call starts.
std::string NextWord(std::string_view text, size_t& pos) {
    SkipSpace(text, pos);
    size_t start = pos;
    while (pos < text.size() && !IsSpace(text[pos])) {
        ++pos;
    }
    return std::string(text.substr(start, pos - start));
}

constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A CR or LF that is not one half of a CR LF. The head ends before the CR LF CR LF that closes it, so a CR
// at its very end is bare too.
bool HasBareLineBreak(std::string_view text) {
    // The first loop finds an LF at the start or after something other than a CR. The second finds
    // a CR at the end or before something other than an LF. For "a\r\nb\rc", the CR at index 4 is
    // followed by 'c', so the text has a bare line break.
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        if (at == 0 || text[at - 1] != '\r') {
            return true;
        }
    }
    for (size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 1)) {
        if (at + 1 == text.size() || text[at + 1] != '\n') {
            return true;
        }
    }
    return false;
}

std::string Trimmed(std::string_view text) {
    std::string s(text);
    Trim(s, kBlanks);
    return s;
}

void StoreFirst(HttpFieldMap& map, std::string name, std::string value) {
    map.emplace(std::move(name), std::move(value)); // emplace keeps an existing entry
}

// RFC 9110 5.6.2: the bytes of a token, such as a method.
bool IsTokenByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos);
}

// Digits, then optionally "." and digits: the shape of a version number, whatever its size.
bool IsVersionNumber(std::string_view text) {
    // "2.0" gives major "2" and minor "0", which is valid. For "9", the missing minor counts as
    // "1", so it is valid too. "1." has an empty minor and ".5" has an empty major, so both fail.
    const size_t dot = text.find('.');
    const std::string_view major = text.substr(0, dot);
    const std::string_view minor = dot == std::string_view::npos ? "1" : text.substr(dot + 1);
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return digits(major) && digits(minor);
}

// RFC 9112 3: the request line is exactly method SP request-target SP HTTP-version, the target without
// blanks or control bytes. Anything else is a fault; a version of another HTTP sets `otherVersion`.
void CheckRequestLine(std::string_view text, RequestHead& head) {
    // For "GET / HTTP/1.1", the spaces are at 3 and 5, giving method "GET", target "/" and version
    // "HTTP/1.1". With a double space the target is empty, and a third space stays inside the
    // version, making it longer than 8 bytes. Both cases are faults.
    const std::string_view line = text.substr(0, text.find("\r\n"));
    const size_t first = line.find(' ');
    const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos) {
        head.fault = "request line";
        return;
    }
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    const bool methodOk = !method.empty() && std::all_of(method.begin(), method.end(), IsTokenByte);
    const bool targetOk = !target.empty() && std::all_of(target.begin(), target.end(), [](char c) {
        // This refuses space, control bytes and DEL. Bytes of 0x80 and above pass.
        return static_cast<unsigned char>(c) > 0x20 && c != 0x7F;
    });
    const bool http1 = version.size() == 8 && version.compare(0, 7, "HTTP/1.") == 0 && version[7] >= '0' &&
                       version[7] <= '9';
    if (!methodOk || !targetOk) {
        head.fault = "request line";
    } else if (!http1) {
        // "HTTP/2.0" has major "2", so `otherVersion` is set. "HTTP/1.10" has major "1", so it is
        // a request-line fault. "HTTP/9" has no dot, so the slice runs to the end and gives "9".
        const bool other = version.compare(0, 5, "HTTP/") == 0 && IsVersionNumber(version.substr(5)) &&
                           version.substr(5, version.find('.') - 5) != "1";
        head.otherVersion = other;
        head.fault = other ? "HTTP version" : "request line";
    }
}

} // namespace

int FindHeaderEnd(const char* bytes, size_t length, size_t added) {
    // The search starts 3 bytes before the new ones, so a "\r\n\r" at the end of the last read
    // plus a "\n" in this one is found. With length 10 and added 4, the search covers bytes 3 to
    // 9.
    if (added > length || length < 4) {
        return -1;
    }
    size_t before = length - added;
    size_t start = before > 3 ? before - 3 : 0;
    const void* hit = ::memmem(bytes + start, length - start, "\r\n\r\n", 4);
    return hit == nullptr ? -1 : static_cast<int>(static_cast<const char*>(hit) - bytes);
}

int FindLineEnd(const char* bytes, size_t length, size_t n) {
    if (n > length || n < 2) {
        return -1;
    }
    // Nothing before the last n bytes is searched, and fewer than 2 bytes cannot hold a CR LF.
    size_t start = length - n;
    const void* hit = ::memmem(bytes + start, n, "\r\n", 2);
    return hit == nullptr ? -1 : static_cast<int>(static_cast<const char*>(hit) - bytes);
}

std::string GetHeaderName(std::string_view line, std::string_view delimiter) {
    size_t at = line.find(delimiter);
    if (at == std::string_view::npos) {
        return {};
    }
    // The name is upper-cased to match the upper-case keys used in HttpFieldMap.
    std::string name = Trimmed(line.substr(0, at));
    ToUpper(name);
    return name;
}

std::string GetHeaderValue(std::string_view line, std::string_view delimiter) {
    size_t at = line.find(delimiter);
    if (at == std::string_view::npos) {
        return {};
    }
    return Trimmed(line.substr(at + delimiter.size()));
}

void ParseRequestHead(std::string_view text, RequestHead& head) {
    // Only the first reason is kept. CheckRequestLine writes its reason before this lambda is
    // used, so that reason wins over later ones.
    const auto fault = [&head](const char* why) {
        if (head.fault == nullptr) {
            head.fault = why;
        }
    };
    CheckRequestLine(text, head);
    if (HasBareLineBreak(text)) {
        fault("bare line break");
    }
    size_t pos = 0;
    head.methodWord = NextWord(text, pos);
    head.uri = NextWord(text, pos);
    head.version = NextWord(text, pos);
    // The end of the request line; words beyond the third are read as a line of their own.
    while (pos < text.size() && (IsBlank(text[pos]) || text[pos] == '\r')) {
        ++pos;
    }
    if (pos < text.size() && text[pos] == '\n') {
        ++pos;
    }
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(pos, end - pos);
        // A last line with no LF ends at text.size(), so `pos` goes past the end and the loop
        // stops.
        pos = end + 1;
        if (line.empty() || line == "\r") {
            continue;
        }
        if (IsBlank(line.front())) {
            fault("folded header line"); // a continuation, or a blank line before the first field
        }
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && colon > 0 && IsBlank(line[colon - 1])) {
            fault("blank before a colon");
        }
        std::string name;
        std::string value;
        // Without a colon, both name and value stay empty. The first such line stores the empty
        // name, and later ones count as repeats.
        if (colon != std::string_view::npos) {
            name = Trimmed(line.substr(0, colon));
            ToUpper(name);
            value = Trimmed(line.substr(colon + 1));
        }
        if (head.headers.count(name) != 0) {
            head.repeatedNames.push_back(std::move(name));
        } else {
            head.headers.emplace(std::move(name), std::move(value));
        }
    }
}

bool TakeOriginForm(std::string& target, std::string& authority) {
    if (!target.empty() && target.front() == '/') {
        return true;
    }
    std::string_view rest(target);
    if (EqualsIgnoringCase(rest.substr(0, 7), "http://")) {
        rest.remove_prefix(7);
    } else if (EqualsIgnoringCase(rest.substr(0, 8), "https://")) {
        rest.remove_prefix(8);
    } else {
        return false;
    }
    const size_t end = rest.find_first_of("/?");
    const std::string_view host = rest.substr(0, end);
    if (host.empty() || host.find('@') != std::string_view::npos) {
        return false; // user info in a request is an error (RFC 9110 4.2.4)
    }
    std::string origin = end == std::string_view::npos || rest[end] == '?' ? "/" : "";
    if (end != std::string_view::npos) {
        origin.append(rest.substr(end));
    }
    authority.assign(host);
    target = std::move(origin);
    return true;
}

int MethodNumber(std::string_view methodWord) {
    if (methodWord == "GET") {
        return kHttpGet;
    }
    if (methodWord == "POST") {
        return kHttpPost;
    }
    return kHttpOtherMethod;
}

std::string DecodeRequestPath(std::string_view uri) {
    size_t q = uri.find('?');
    if (q == std::string_view::npos) {
        q = uri.size();
    }
    // An empty URI, "/" or "?a" gives "". For "/a%20b?x", the slice is "a%20b", which decodes to
    // "a b".
    if (q <= 1) {
        return {};
    }
    return UrlDecode(uri.substr(1, q - 1));
}

void ParseQueryString(std::string_view uri, HttpFieldMap& query) {
    size_t q = uri.find('?');
    if (q == std::string_view::npos) {
        return;
    }
    std::string_view rest = uri.substr(q + 1);
    while (true) {
        size_t amp = rest.find('&');
        std::string_view piece = rest.substr(0, amp);
        // "a=1&&b" stores a as "1", skips the empty piece, and stores b as "".
        if (!piece.empty()) {
            size_t eq = piece.find('=');
            std::string name = Trimmed(piece.substr(0, eq));
            std::string value = eq == std::string_view::npos ? std::string() : Trimmed(piece.substr(eq + 1));
            StoreFirst(query, FormDecode(name), FormDecode(value));
        }
        if (amp == std::string_view::npos) {
            break;
        }
        rest = rest.substr(amp + 1);
    }
}

void ParseFormBody(std::string_view body, HttpFieldMap& form) {
    while (!body.empty()) {
        size_t amp = body.find('&');
        std::string_view piece = body.substr(0, amp);
        // `body` is moved on before an empty piece is skipped, so the loop always advances.
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        if (piece.empty()) {
            continue;
        }
        std::string_view name = piece;
        std::string_view value;
        // A piece ending in '=' is all name: "x=" gives name "x", and "a=b=" gives name "a=b",
        // both with an empty value.
        if (piece.back() == '=') {
            name = piece.substr(0, piece.size() - 1);
        } else if (size_t eq = piece.find('='); eq != std::string_view::npos) {
            name = piece.substr(0, eq);
            value = piece.substr(eq + 1);
        }
        // A body ending in CR LF must not leave them in its last value.
        StoreFirst(form, FormDecode(Trimmed(name)),
                   value.empty() ? std::string() : FormDecode(Trimmed(value)));
    }
}

std::string GetMultipartBoundary(std::string_view contentType) {
    constexpr std::string_view kKey = "boundary=";
    size_t at = FindIgnoringCase(contentType, kKey);
    if (at == std::string_view::npos) {
        return {};
    }
    std::string_view rest = contentType.substr(at + kKey.size());
    // For `multipart/form-data; boundary="abc"; x=1`, the text after the key is cut at ';' to
    // `"abc"`, trimmed, and stripped of its quotes, giving "abc".
    std::string boundary = Trimmed(rest.substr(0, rest.find(';')));
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') {
        boundary = boundary.substr(1, boundary.size() - 2);
    }
    return boundary;
}

} // namespace Vuxo
