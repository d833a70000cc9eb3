/*
 * Unit tests for the HTTP header helpers, run without sockets. They cover finding the end of a
 * header block or a line in newly added bytes, splitting a header line, parsing a request head
 * into method, target, version and fields, reducing absolute targets to origin form, method
 * numbers, path and query decoding, form bodies and multipart boundaries. Most tests are tables
 * whose failure message prints the input row. The expected values pin down rules such as keeping
 * the first of repeated fields and marking with a fault any head that another reader might split
 * differently.
 */
#include "core/http/HeaderParsing.h"

#include <gtest/gtest.h>

#include <string>

namespace Vuxo {
namespace {

// FindHeaderEnd takes the buffer, its filled size and the count of bytes just added, and returns
// the offset of CR LF CR LF or -1. A separator counts when it reaches into the added bytes even if
// it starts before them: in the third row only 2 bytes are new, yet the separator at 14 is found.
TEST(FindHeaderEnd, FindsTheSeparatorAlsoWhenSplitAcrossReads) {
    struct Row {
        std::string bytes;
        size_t added;
        int expected;
    };
    // Fields are bytes, added and expected. In the second row 18 bytes are held and only the final
    // LF is new, yet the result is still 14.
    const Row rows[] = {
        {"GET / HTTP/1.1\r\n\r\n", 18, 14},
        {"GET / HTTP/1.1\r\n\r\n", 1, 14},  // the last byte completed it
        {"GET / HTTP/1.1\r\n\r\nX", 2, 14}, // split "\r\n\r" | "\nX"
        {"GET / HTTP/1.1\r\n\r", 17, -1},
        {"a\r\n\r\nb\r\n\r\n", 10, 1}, // the first one
        {"\r\n\r\n", 4, 0},
        {"abc", 3, -1},
        {"abc", 4, -1}, // more added than held
        {"", 0, -1},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(FindHeaderEnd(row.bytes.data(), row.bytes.size(), row.added), row.expected) << row.bytes;
    }
    // A header block arriving one byte at a time is found as soon as its separator is complete.
    const std::string block = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    // The block is 27 bytes. Fill sizes 1 to 26 hold no complete separator and give -1; size 27
    // gives 23, the separator's start.
    for (size_t filled = 1; filled <= block.size(); ++filled) {
        int end = FindHeaderEnd(block.data(), filled, 1);
        EXPECT_EQ(end, filled == block.size() ? static_cast<int>(block.size()) - 4 : -1) << filled;
    }
}

// The third argument limits the search to that many bytes at the end. A limit of 8 covers
// everything and finds the first CR LF at 2. A limit of 4 looks only at "cd\r\n" and finds 6. A
// limit of 1 cannot hold a CR LF, and 9, more than the buffer holds, also gives -1.
TEST(FindLineEnd, SearchesOnlyTheLastBytes) {
    const std::string bytes = "ab\r\ncd\r\n";
    EXPECT_EQ(FindLineEnd(bytes.data(), bytes.size(), bytes.size()), 2);
    EXPECT_EQ(FindLineEnd(bytes.data(), bytes.size(), 4), 6);
    EXPECT_EQ(FindLineEnd(bytes.data(), bytes.size(), 1), -1);
    EXPECT_EQ(FindLineEnd(bytes.data(), bytes.size(), 9), -1);
}

// The second argument is the delimiter, and only its first occurrence splits, so the port colon in
// "a:80" stays in the value. A trailing CR is trimmed along with the blanks.
TEST(HeaderLine, NameIsTrimmedUpperCaseAndValueTrimmed) {
    EXPECT_EQ(GetHeaderName(" content-Length : 5\r", ":"), "CONTENT-LENGTH");
    EXPECT_EQ(GetHeaderValue(" content-Length : 5\r", ":"), "5");
    EXPECT_EQ(GetHeaderValue("Host: a:80", ":"), "a:80");
    EXPECT_EQ(GetHeaderName("no delimiter", ":"), "");
    EXPECT_EQ(GetHeaderValue("no delimiter", ":"), "");
    EXPECT_EQ(GetHeaderName("X-\xc3\xa4: 1", ":"), "X-\xc3\xa4") << "only ASCII letters change";
}

// The first Content-Length wins even though its name was lower case. The URI keeps its percent
// escapes. Text after the blank line is still read as a field: User-Agent appears with its leading
// blanks trimmed, which is why there are three entries.
TEST(RequestHead, SplitsTheRequestLineAndKeepsTheFirstHeader) {
    RequestHead head;
    ParseRequestHead("GET /a%20b/c+d?x=1 HTTP/1.1\r\ncontent-length: 5\r\nContent-Length: 7\r\n"
                     "Host:  example \r\n\r\n  User-Agent: t",
                     head);
    EXPECT_EQ(head.methodWord, "GET");
    EXPECT_EQ(head.uri, "/a%20b/c+d?x=1");
    EXPECT_EQ(head.version, "HTTP/1.1");
    EXPECT_EQ(head.headers.size(), 3u);
    EXPECT_EQ(head.headers["CONTENT-LENGTH"], "5");
    EXPECT_EQ(head.headers["HOST"], "example");
    EXPECT_EQ(head.headers["USER-AGENT"], "t");
}

// A lone method word leaves the target empty and sets fault, and the empty target decodes to an
// empty path.
TEST(RequestHead, MissingWordsAndOddLines) {
    RequestHead onlyGet;
    ParseRequestHead("GET", onlyGet);
    EXPECT_NE(onlyGet.fault, nullptr); // read, but never served
    EXPECT_EQ(onlyGet.methodWord, "GET");
    EXPECT_EQ(onlyGet.uri, "");
    EXPECT_EQ(DecodeRequestPath(onlyGet.uri), "");

    RequestHead wrapped; // words run over line ends
    ParseRequestHead("POST\r\n/x\r\nHTTP/1.0\r\nbroken line\r\nA: 1", wrapped);
    EXPECT_EQ(wrapped.uri, "/x");
    EXPECT_EQ(wrapped.version, "HTTP/1.0");
    // A line without a colon is stored under the empty name rather than dropped.
    EXPECT_EQ(wrapped.headers.count(""), 1u);
    EXPECT_EQ(wrapped.headers["A"], "1");
}

// Each row pairs a head with whether ParseRequestHead sets fault. Faults come from blanks or tabs
// around words or before a colon, folded continuation lines, bare CR or LF line ends, and
// separator or control characters in the method or target. UTF-8 bytes in the target are allowed.
TEST(RequestHead, HeadsThatAnotherReaderCouldSplitOtherwiseAreMarked) {
    const struct {
        const char* head;
        bool faulty;
    } rows[] = {
        {"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 5", false},
        {"GET / HTTP/1.1\r\nHost: x:80\r\nA:b\r\nEmpty:", false},
        {"GET / HTTP/1.1 \r\nHost: x:80", true}, // a blank after the version
        {"GET /x HTTP/1.1 X-Extra: 1", true},
        {"GET\t/x HTTP/1.1", true},
        {"G(T /x HTTP/1.1", true},
        {"GET /a\x7F"
         "b HTTP/1.1",
         true},
        {"GET /\xC3\xA9 HTTP/1.0", false},
        {"GET / HTTP/1.1\r\nContent-Length : 5", true},  // a blank before the colon
        {"GET / HTTP/1.1\r\nContent-Length\t: 5", true}, // or a tab
        {"GET / HTTP/1.1\r\nX: a\r\n Content-Length: 5", true},
        {"GET / HTTP/1.1\r\nX: a\r\n\tmore", true},
        {"GET / HTTP/1.1\r\n Host: x", true}, // a blank line start before the first field
        {"GET / HTTP/1.1\r\nX: a\nContent-Length: 5", true},
        {"GET / HTTP/1.1\nHost: x", true},
        {"GET / HTTP/1.1\r\nX: a\rContent-Length: 5", true},
        {"GET / HTTP/1.1\r\nX: a\r", true}, // the CR of the closing CR LF CR LF follows: bare
    };
    for (const auto& row : rows) {
        RequestHead head;
        ParseRequestHead(row.head, head);
        EXPECT_EQ(head.fault != nullptr, row.faulty) << row.head;
    }
}

// TakeOriginForm rewrites the target in place and fills authority. An origin-form target stays as
// it is with empty authority. An http or https URL, with the scheme in any case, gives its path
// and query ("/" when the path is empty) and its host and port as authority. Everything else is
// refused, including an empty host, user info, "*" and a single slash after the scheme.
TEST(RequestTarget, OriginFormStaysAbsoluteFormGivesItsPathAndNothingElseNamesAPath) {
    const struct {
        const char* target;
        bool taken;
        const char* origin;
        const char* authority;
    } rows[] = {
        {"/pub/a.txt?x=1", true, "/pub/a.txt?x=1", ""},
        {"/", true, "/", ""},
        {"http://host/pub/a.txt", true, "/pub/a.txt", "host"},
        {"HTTPS://host:8080/pub/?x=1", true, "/pub/?x=1", "host:8080"},
        {"http://host", true, "/", "host"},
        {"http://host?identify", true, "/?identify", "host"},
        {"Xpub/a.txt", false, "", ""},
        {"*", false, "", ""},
        {"http:///pub/a.txt", false, "", ""},
        {"http://user@host/pub/a.txt", false, "", ""},
        {"http:/pub/a.txt", false, "", ""},
    };
    for (const auto& row : rows) {
        std::string target = row.target;
        std::string authority;
        // ASSERT ends the test at the first wrong answer, so a row's target and authority are only
        // checked when taken matched.
        ASSERT_EQ(TakeOriginForm(target, authority), row.taken) << row.target;
        if (row.taken) {
            EXPECT_EQ(target, row.origin) << row.target;
            EXPECT_EQ(authority, row.authority) << row.target;
        }
    }
}

// Only upper-case GET and POST get their own numbers; HEAD, lower case and the empty word all map
// to kHttpOtherMethod.
TEST(RequestHead, MethodNumbers) {
    EXPECT_EQ(MethodNumber("GET"), kHttpGet);
    EXPECT_EQ(MethodNumber("POST"), kHttpPost);
    EXPECT_EQ(MethodNumber("get"), kHttpOtherMethod);
    EXPECT_EQ(MethodNumber("HEAD"), kHttpOtherMethod);
    EXPECT_EQ(MethodNumber(""), kHttpOtherMethod);
}

// DecodeRequestPath drops the leading slash and the query and decodes escapes but leaves '+'
// alone. The query turns '+' into a space, keeps the first of repeated keys and skips empty
// pieces.
TEST(RequestUri, PathAndQuery) {
    const std::string uri = "/a%20b/c+d?x=1&y=%41&x=2&&z";
    EXPECT_EQ(DecodeRequestPath(uri), "a b/c+d");
    HttpFieldMap query;
    ParseQueryString(uri, query);
    EXPECT_EQ(query, (HttpFieldMap{{"x", "1"}, {"y", "A"}, {"z", ""}}));

    EXPECT_EQ(DecodeRequestPath("?a=1"), "");
    EXPECT_EQ(DecodeRequestPath("/"), "");
    EXPECT_EQ(DecodeRequestPath(""), "");

    HttpFieldMap decoded;
    // Raw blanks are trimmed before decoding, so escaped blanks survive: " %20e%20 " becomes " e
    // ". Only the first '=' splits a piece, and only the first '?' starts the query, so "?q" is a
    // key.
    ParseQueryString("/?a+b=c+d& %20e%20 =%3D&==x&k=v=w&?q", decoded);
    EXPECT_EQ(decoded, (HttpFieldMap{{"a b", "c d"}, {" e ", "="}, {"", "=x"}, {"k", "v=w"}, {"?q", ""}}));

    HttpFieldMap none;
    // A URI without '?' yields no fields.
    ParseQueryString("/path/only", none);
    EXPECT_TRUE(none.empty());
}

// Form bodies follow the query rules: the first of repeated keys wins, empty pieces are skipped
// and the first '=' splits. Blanks, tabs and line ends are trimmed before decoding, so "t=%20\t"
// keeps a single space.
TEST(FormBody, PiecesNamesAndValues) {
    struct Row {
        std::string body;
        HttpFieldMap expected;
    };
    const Row rows[] = {
        {"a=1&b", {{"a", "1"}, {"b", ""}}},
        {"a=1&a=2", {{"a", "1"}}},
        {"&&x=%41+b&&", {{"x", "A b"}}},
        {"n=", {{"n", ""}}},
        {"  sp  = v ", {{"sp", "v"}}},
        {"last=z\r\n", {{"last", "z"}}},
        {"t=%20\t", {{"t", " "}}},
        {"k=v=w", {{"k", "v=w"}}},
        {"", {}},
    };
    for (const auto& row : rows) {
        HttpFieldMap form;
        ParseFormBody(row.body, form);
        EXPECT_EQ(form, row.expected) << row.body;
    }
}

// The boundary parameter is matched in any case, ends at ';' with blanks trimmed and loses its
// quotes. A missing or empty parameter gives an empty string.
TEST(MultipartBoundary, FromTheContentTypeValue) {
    EXPECT_EQ(GetMultipartBoundary("multipart/form-data; boundary=----abc"), "----abc");
    EXPECT_EQ(GetMultipartBoundary("multipart/form-data; boundary=\"q b\"; charset=x"), "q b");
    EXPECT_EQ(GetMultipartBoundary("multipart/form-data; BOUNDARY=x ; a=b"), "x");
    EXPECT_EQ(GetMultipartBoundary("multipart/form-data"), "");
    EXPECT_EQ(GetMultipartBoundary("multipart/form-data; boundary="), "");
}

} // namespace
} // namespace Vuxo
