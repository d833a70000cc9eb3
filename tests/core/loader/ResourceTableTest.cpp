/*
 * Checks resource lookup by numeric id and type name, across generated tables and one table
 * registered inline. The generated resources are registered twice and a later table repeats id 1,
 * so lookups must cope with duplicates.
 */
#include "core/loader/ResourceTable.h"
#include "core/loader/Loaders.h"

#include <gtest/gtest.h>

#include <string>

namespace CorvantaTest {
void RegisterLoaderTestResources(); // generated from tests/core/loader/CMakeLists.txt
} // namespace CorvantaTest

namespace Vuxo {
namespace {

TEST(LoadResourceData, FindsGeneratedEntriesByIdAndType) {
    CorvantaTest::RegisterLoaderTestResources();
    CorvantaTest::RegisterLoaderTestResources();
    static const unsigned char later[] = {'l', 'a', 't', 'e', 'r'};
    static const ResourceEntry entries[] = {{1, "BINARY", later, sizeof later},
                                            {4000, "BINARY", later, sizeof later}};
    // The id 1 entry here loses to the earlier generated one, because the case for id 1 still
    // expects hello. Id 4000 exists only here.
    RegisterResourceTable(entries, 2);

    std::string allBytes;
    // 768 bytes that run through every byte value three times.
    for (int i = 0; i < 3 * 256; ++i) {
        allBytes += static_cast<char>(i);
    }
    const std::string hello = "Hello, resources!\n";
    struct Case {
        uint16_t id;
        const char* type;
        std::string bytes; // empty: not found, buffer untouched
    };
    // Type names match regardless of case but in full, so an empty or longer type fails, as does a
    // known id under another type. A failed lookup leaves the buffer holding old.
    const Case cases[] = {{1, "BINARY", hello},
                          {1, "binary", hello},
                          {3, "TEXT", hello},
                          {300, "BINARY", allBytes},
                          {65535, "Binary", allBytes},
                          {4000, "BINARY", "later"},
                          {2, "BINARY", ""},
                          {999, "BINARY", ""},
                          {1, "TEXT", ""},
                          {1, "", ""},
                          {1, "BINARYX", ""}};
    for (const Case& c : cases) {
        ByteBuffer buffer = {'o', 'l', 'd'};
        EXPECT_EQ(LoadResourceData(buffer, c.id, c.type), !c.bytes.empty()) << c.id << ' ' << c.type;
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), c.bytes.empty() ? "old" : c.bytes) << c.id;
    }
}

} // namespace
} // namespace Vuxo
