// Request-header parsing (requests per second) and multipart parsing of a 256 MiB upload that arrives in
// random segment sizes (bytes per second), read as a whole buffer at a time or filled like the upload does.
#include "core/http/HeaderParsing.h"
#include "core/http/MultipartReader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::string kBrowserRequest =
    "GET /music/%EC%9D%8C%EC%95%85/album%201/?action=Plugin&type=zip&sort=name&page=2 HTTP/1.1\r\n"
    "Host: 192.168.0.10:8080\r\n"
    "Connection: keep-alive\r\n"
    "Upgrade-Insecure-Requests: 1\r\n"
    "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 "
    "Safari/537.36\r\n"
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8\r\n"
    "Referer: http://192.168.0.10:8080/music/\r\n"
    "Accept-Encoding: gzip, deflate\r\n"
    "Accept-Language: ko-KR,ko;q=0.9,en-US;q=0.8,en;q=0.7\r\n"
    "Authorization: Basic dXNlcjpwYXNzd29yZA==\r\n"
    "Range: bytes=1000-\r\n"
    "\r\n";

void BM_ParseRequestHeader(benchmark::State& state) {
    const char* bytes = kBrowserRequest.data();
    const size_t size = kBrowserRequest.size();
    for (auto _ : state) {
        // The block arrives in two reads, as it often does.
        int end = Vuxo::FindHeaderEnd(bytes, size / 2, size / 2);
        end = end >= 0 ? end : Vuxo::FindHeaderEnd(bytes, size, size - size / 2);
        Vuxo::RequestHead head;
        Vuxo::ParseRequestHead(std::string_view(bytes, static_cast<size_t>(end)), head);
        std::string path = Vuxo::DecodeRequestPath(head.uri);
        Vuxo::HttpFieldMap query;
        Vuxo::ParseQueryString(head.uri, query);
        benchmark::DoNotOptimize(path);
        benchmark::DoNotOptimize(query);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_ParseRequestHeader);

// Serves a prepared body in segments of random size (up to `maxSegment`), like a connection.
class SegmentSource : public Vuxo::MultipartSource {
public:
    SegmentSource(const std::string& body, const std::vector<uint32_t>& segments)
        : m_body(body), m_segments(segments) {}

    size_t ReceiveBody(char* buffer, size_t capacity) override {
        if (m_pos >= m_body.size()) {
            throw std::runtime_error("end of body");
        }
        size_t n =
            std::min<size_t>({capacity, m_body.size() - m_pos, m_segments[m_next++ % m_segments.size()]});
        std::memcpy(buffer, m_body.data() + m_pos, n);
        m_pos += n;
        return n;
    }

private:
    const std::string& m_body;
    const std::vector<uint32_t>& m_segments;
    size_t m_pos = 0;
    size_t m_next = 0;
};

const std::string kBoundary = "----WebKitFormBoundary7MA4YWxkTrZu0gW";

const std::string& UploadBody() {
    static const std::string body = [] {
        const size_t size = 256u << 20;
        std::string data(size, '\0');
        std::mt19937_64 rng(7);
        for (size_t i = 0; i + 8 <= size; i += 8) {
            uint64_t v = rng();
            std::memcpy(&data[i], &v, 8);
        }
        // Line ends and dashes that look like the start of the delimiter, as text files have them.
        for (size_t i = 4096; i + 8 < size; i += 4099) {
            std::memcpy(&data[i], "\r\n--", 4);
        }
        std::string b = "--" + kBoundary +
                        "\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\n1234\r\n--" + kBoundary +
                        "\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"big.bin\"\r\n"
                        "Content-Type: application/octet-stream\r\n\r\n";
        b += data;
        b += "\r\n--" + kBoundary + "--\r\n";
        return b;
    }();
    return body;
}

// Reads the whole upload once per iteration; `readPart` reads the current part through the 256 KiB
// buffer (the upload buffer at full speed) and gives the part's size.
template <typename ReadPart> void RunUpload(benchmark::State& state, ReadPart readPart) {
    const std::string& body = UploadBody();
    std::vector<uint32_t> segments(4096);
    std::mt19937 rng(11);
    std::uniform_int_distribution<uint32_t> size(1, static_cast<uint32_t>(state.range(0)));
    for (auto& s : segments) {
        s = size(rng);
    }
    std::vector<char> buffer(256 * 1024);
    for (auto _ : state) {
        Vuxo::MultipartReader reader;
        reader.Setup(kBoundary, "\r\n", static_cast<int64_t>(body.size()));
        SegmentSource source(body, segments);
        size_t total = 0;
        while (!reader.NextPart(source).empty()) {
            total += readPart(reader, source, buffer);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}

// Each read asks for a whole buffer.
void BM_MultipartUpload(benchmark::State& state) {
    RunUpload(state, [](Vuxo::MultipartReader& reader, SegmentSource& source, std::vector<char>& buffer) {
        size_t total = 0;
        int n;
        while ((n = reader.ReadPartData(source, buffer.data(), buffer.size())) > 0) {
            total += static_cast<size_t>(n);
        }
        return total;
    });
}
// Segments up to 1.5 KiB (one packet at a time), up to 64 KiB, up to 1 MiB.
BENCHMARK(BM_MultipartUpload)->Arg(1500)->Arg(64 * 1024)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The upload processor's way: each buffer is filled by as many reads as it takes before it is written,
// so most reads go into the middle of the buffer.
void BM_MultipartUploadFilled(benchmark::State& state) {
    RunUpload(state, [](Vuxo::MultipartReader& reader, SegmentSource& source, std::vector<char>& buffer) {
        size_t total = 0;
        int n = 1;
        while (n > 0) {
            size_t filled = 0;
            do {
                n = reader.ReadPartData(source, buffer.data() + filled, buffer.size() - filled);
                filled += n > 0 ? static_cast<size_t>(n) : 0;
            } while (n > 0 && filled < buffer.size());
            total += filled;
        }
        return total;
    });
}
BENCHMARK(BM_MultipartUploadFilled)->Arg(1500)->Arg(64 * 1024)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The delimiter search alone, over one upload buffer's worth of part bytes already in the cache (the
// reader holds them, as it does after a receive); the copy into the reader is left out of the time.
void BM_FindBoundary(benchmark::State& state) {
    const std::string held = "\r\n" + UploadBody().substr(4096, 256 * 1024);
    Vuxo::MultipartReader reader;
    for (auto _ : state) {
        state.PauseTiming();
        reader.Setup(kBoundary, held, static_cast<int64_t>(held.size()));
        state.ResumeTiming();
        benchmark::DoNotOptimize(reader.FindBoundary());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(held.size()));
}
BENCHMARK(BM_FindBoundary);

} // namespace

BENCHMARK_MAIN();
