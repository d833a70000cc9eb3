/*
 * Shared helpers for the plug-in tests. PluginLibrary loads a plug-in .so from the program folder,
 * binds its eight exports by name, calls Initialize in the constructor when given a table, and
 * calls Finalize in the destructor. Other helpers run shell commands and capture their merged
 * output, quote words for the shell, and run a plug-in under reduced user IDs in a forked child.
 * Others read little-endian integers, compute CRC-32, and build requests with one share and a
 * selectedFiles field. ArchivePluginTest checks an archive response's common headers and saves its
 * body to a scratch folder.
 */
#include "PluginTestSupport.h"

#include <array>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace PluginTest {

namespace {

// A missing export throws, so a PluginLibrary that finishes constructing has every function
// pointer set.
template <typename Function> Function Bind(void* handle, const char* name) {
    void* symbol = ::dlsym(handle, name);
    if (symbol == nullptr) {
        throw std::runtime_error(std::string("missing export ") + name);
    }
    return reinterpret_cast<Function>(symbol);
}

} // namespace

// For example, "Kestrin" gives CORVANTA_PROGRAM_DIR/plugin/Kestrin/Kestrin.so.
std::string PluginLibrary::PathOf(const std::string& name) {
    return std::string(CORVANTA_PROGRAM_DIR) + "/plugin/" + name + "/" + name + ".so";
}

PluginLibrary::PluginLibrary(const std::string& name, const HostApi* table) {
    // RTLD_NOW resolves every undefined symbol at load, so a link error fails here rather than
    // partway through a test. RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
    handle = ::dlopen(PathOf(name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        throw std::runtime_error(std::string("dlopen: ") + ::dlerror());
    }
    initialize = Bind<CorvantaInitializeFunction>(handle, CORVANTA_EXPORT_INITIALIZE);
    finalize = Bind<CorvantaFinalizeFunction>(handle, CORVANTA_EXPORT_FINALIZE);
    getName = Bind<CorvantaGetTextFunction>(handle, CORVANTA_EXPORT_GET_NAME);
    getAuthor = Bind<CorvantaGetTextFunction>(handle, CORVANTA_EXPORT_GET_AUTHOR);
    getVersion = Bind<CorvantaGetTextFunction>(handle, CORVANTA_EXPORT_GET_VERSION);
    getType = Bind<CorvantaGetTypeFunction>(handle, CORVANTA_EXPORT_GET_TYPE);
    getRequiredAuthority = Bind<CorvantaGetTextFunction>(handle, CORVANTA_EXPORT_GET_REQUIRED_AUTHORITY);
    onRequest = Bind<CorvantaOnRequestFunction>(handle, CORVANTA_EXPORT_ON_REQUEST);
    // With a null table Initialize is not called, which the Finalize-before-Initialize test relies
    // on.
    if (table != nullptr) {
        instance = initialize(table);
    }
}

// Finalize runs even when Initialize never did, so the plug-in must tolerate that. If dlopen or
// Bind threw, the constructor never finished and this destructor does not run.
PluginLibrary::~PluginLibrary() {
    if (finalize != nullptr) {
        finalize();
    }
    ::dlclose(handle);
}

// Makes the whole tree readable, with folders also searchable, so the child in RunUnprivileged can
// still reach the share after dropping its IDs.
void OpenToEveryone(const std::string& folder) {
    ::chmod(folder.c_str(), 0755);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    }
}

// When not root, the plug-in runs in-process. As root, a forked child runs it and sends back the
// Content-Length value, a newline and the body through a pipe, and the parent fills only those
// parts of the response. False means the pipe, fork, ID drop or transfer failed.
bool RunUnprivileged(const PluginLibrary& plugin, FakeRequest& request) {
    if (::geteuid() != 0) {
        plugin.Run(request);
        return true;
    }
    int channel[2];
    if (::pipe(channel) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        ::close(channel[0]);
        // Groups are dropped before the user ID, because after setuid the child could no longer
        // change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        plugin.Run(request);
        const std::string message = request.response.Header("Content-Length") + "\n" + request.response.body;
        size_t done = 0;
        while (done < message.size()) {
            const ssize_t wrote = ::write(channel[1], message.data() + done, message.size() - done);
            if (wrote <= 0) {
                ::_exit(3);
            }
            done += static_cast<size_t>(wrote);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string message;
    char buffer[4096];
    ssize_t got = 0;
    // Reads until EOF, which comes only once the child's write end is closed. The parent closed
    // its own write end above, or this loop would never end.
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0) {
        message.append(buffer, static_cast<size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    const size_t newline = message.find('\n');
    // A child that exited with 2 or 3, was killed, or sent no newline separator makes this report
    // failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || newline == std::string::npos) {
        return false;
    }
    request.response.headers.emplace_back("Content-Length", message.substr(0, newline));
    request.response.body = message.substr(newline + 1);
    request.response.bodyBytes = request.response.body.size();
    return true;
}

// Sets both access and modification time to the given whole second. AT_SYMLINK_NOFOLLOW changes a
// symlink itself rather than its target.
void SetModified(const std::string& path, int64_t seconds) {
    const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        throw std::runtime_error("utimensat failed");
    }
}

// stderr is merged into the output. If popen fails, the result keeps its default exit code and
// empty output, and a command ended by a signal reports -1.
CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 4096> buffer{};
    size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.output.append(buffer.data(), got);
    }
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Each embedded quote closes the quoting, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
std::string ShellQuote(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// True when one line contains first and, later on the same line, second. For example,
// "uncompressed size: 4294967297 bytes" matches ("uncompressed size:", " 4294967297 bytes"). A
// last line without a newline is checked too.
bool LineHas(const std::string& text, const std::string& first, const std::string& second) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        const size_t at = line.find(first);
        if (at != std::string::npos && line.find(second, at + first.size()) != std::string::npos) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The letters vary both within and between 4096-byte blocks. Bytes 0, 1 and 2 are a, h and o; byte
// 4096 gives (28672 + 1) % 26 = 21, so 'v'.
std::string PatternBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    }
    return bytes;
}

// Little-endian; at() throws std::out_of_range instead of reading past the end.
uint16_t ReadU16(std::string_view bytes, size_t offset) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(offset)) |
                                 static_cast<uint8_t>(bytes.at(offset + 1)) << 8);
}

uint32_t ReadU32(std::string_view bytes, size_t offset) {
    return ReadU16(bytes, offset) | static_cast<uint32_t>(ReadU16(bytes, offset + 2)) << 16;
}

uint64_t ReadU64(std::string_view bytes, size_t offset) {
    return ReadU32(bytes, offset) | static_cast<uint64_t>(ReadU32(bytes, offset + 4)) << 32;
}

// Bitwise reflected CRC-32 with polynomial 0xEDB88320, with inversion before and after, as in
// zlib's crc32. (0u - (crc & 1u)) is all ones when the low bit is set, so the polynomial is
// applied without a branch.
uint32_t Crc32(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Maps one share name to folder, sets the request path the selection lines are relative to, and
// puts the selection in the selectedFiles post field.
FakeRequest MakeRequest(const std::string& share, const std::string& folder, const std::string& requestPath,
                        const std::string& selection) {
    FakeRequest request;
    request.shares[share] = folder;
    request.requestPath = requestPath;
    request.post["selectedFiles"] = selection;
    return request;
}

ArchivePluginTest::ArchivePluginTest(const std::string& library, std::string contentType,
                                     std::string extension)
    : plugin(library), m_contentType(std::move(contentType)), m_extension(std::move(extension)) {}

// The ASSERTs return from this helper only, so a caller keeps running after a failure here unless
// it checks HasFatalFailure.
void ArchivePluginTest::RunArchive(FakeRequest& request) {
    plugin.Run(request);
    const FakeResponse& response = request.response;
    ASSERT_EQ(response.code, 200);
    ASSERT_EQ(response.Header("Content-Type"), m_contentType);
    ASSERT_EQ(response.Header("Content-Length"), std::to_string(response.bodyBytes));
    ASSERT_TRUE(response.ended);
}

// Writes the kept body into the work folder and returns the path Write reports.
std::string ArchivePluginTest::Save(const FakeRequest& request, const std::string& name) {
    return work.Write(name, request.response.body);
}

} // namespace PluginTest
