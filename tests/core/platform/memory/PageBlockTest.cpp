// Page blocks kept for reuse: a freed block comes back only for its own size, whole and apart from every
// block in use, however the kept lists are threaded through the blocks.
#include "core/platform/memory/PageBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace Vuxo {
namespace {

TEST(PageBlockTest, KeptBlocksComeBackOnlyForTheirSizeAndNeverOverlap) {
    const size_t page = PageSize();
    EXPECT_EQ(PageRun(1), page);
    EXPECT_EQ(PageRun(3 * page), 4 * page);
    EXPECT_EQ(PageRun(4 * page), 4 * page);
    const size_t sizes[] = {page, 2 * page, 3 * page, 4 * page}; // three page runs and one that is not
    std::vector<std::pair<char*, size_t>> blocks;
    const auto takeAll = [&] {
        for (int round = 0; round < 8; ++round) {
            for (size_t size : sizes) {
                char* block = static_cast<char*>(MapPages(size));
                ASSERT_NE(block, nullptr);
                std::memset(block, static_cast<int>(blocks.size()), size); // all of it is writable
                blocks.emplace_back(block, size);
            }
        }
        for (size_t i = 0; i < blocks.size(); ++i) {
            for (size_t j = i + 1; j < blocks.size(); ++j) {
                const bool apart = blocks[i].first + blocks[i].second <= blocks[j].first ||
                                   blocks[j].first + blocks[j].second <= blocks[i].first;
                ASSERT_TRUE(apart) << i << " and " << j;
            }
            ASSERT_EQ(blocks[i].first[blocks[i].second - 1], static_cast<char>(i)) << "overwritten";
        }
    };
    takeAll();
    for (auto& [block, size] : blocks) {
        UnmapPages(block, size);
    }
    blocks.clear();
    takeAll(); // now from the kept lists
    for (auto& [block, size] : blocks) {
        UnmapPages(block, size);
    }
}

} // namespace
} // namespace Vuxo
