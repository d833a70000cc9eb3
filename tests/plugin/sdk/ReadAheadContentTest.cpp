// The read-ahead of archive contents: files come out whole and in order with their CRC through blocks far
// smaller than they are, a file that shrank is padded and reported, and neither an early end nor a failure
// on either thread leaves the reading thread waiting.
#include "plugin/sdk/ReadAheadContent.h"
#include "plugin/sdk/ContentSource.h"
#include "plugin/sdk/Crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Vuxo {
namespace {

class TextSource : public ContentSource {
public:
    explicit TextSource(std::string text) : m_text(std::move(text)) {}
    size_t Read(void* buffer, size_t count) override {
        const size_t n = std::min(count, m_text.size() - m_at);
        std::memcpy(buffer, m_text.data() + m_at, n);
        m_at += n;
        return n;
    }
    int64_t GetSize() override { return static_cast<int64_t>(m_text.size()); }

private:
    std::string m_text;
    size_t m_at = 0;
};

std::string Pattern(size_t length, char first) {
    std::string text(length, '\0');
    for (size_t i = 0; i < length; ++i) {
        text[i] = static_cast<char>(first + i % 23);
    }
    return text;
}

TEST(ReadAheadContentTest, FilesComeOutWholeInOrderWithTheirCrc) {
    const std::vector<std::string> texts = {Pattern(100, 'a'), "", Pattern(7, 'b'), Pattern(1000, 'c')};
    // The last file is listed longer than it is: it shrank between listing and reading.
    const std::vector<uint64_t> listed = {100, 0, 7, 1010};
    ReadAheadContent content(
        texts.size(),
        [&](size_t index) {
            return ReadAheadContent::File{std::make_unique<TextSource>(texts[index]), listed[index]};
        },
        7, 2);
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string sent;
        const auto result =
            content.SendNext([&](const char* data, size_t length) { sent.append(data, length); });
        std::string expected = texts[i];
        expected.resize(listed[i], '\0');
        EXPECT_EQ(sent, expected) << i;
        EXPECT_EQ(result.crc, Crc32Update(0xFFFFFFFF, expected.data(), expected.size())) << i;
        EXPECT_EQ(result.intact, i != 3) << i;
    }
    EXPECT_THROW(content.SendNext([](const char*, size_t) {}), std::logic_error);
}

TEST(ReadAheadContentTest, AnEarlyEndOrAFailureStopsTheReadingThread) {
    const auto open = [](size_t index) {
        if (index == 2) {
            throw std::runtime_error("unreadable");
        }
        return ReadAheadContent::File{std::make_unique<TextSource>(Pattern(5000, 'x')), 5000};
    };
    { // the request ends after part of the first file, while the reader waits for a free block
        ReadAheadContent content(3, open, 16, 2);
        EXPECT_THROW(
            content.SendNext([](const char*, size_t) { throw std::runtime_error("connection closed"); }),
            std::runtime_error);
    }
    { // nothing taken at all
        ReadAheadContent content(3, open, 16, 2);
    }
    ReadAheadContent content(3, open, 16, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(content.SendNext([](const char*, size_t) {}).intact);
    }
    EXPECT_THROW(content.SendNext([](const char*, size_t) {}), std::runtime_error);
}

} // namespace
} // namespace Vuxo
