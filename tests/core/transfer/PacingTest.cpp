/*
 * Checks that the chunk for a speed is half a second of it, rounded down to whole KiB and kept
 * between 1 KiB and a cap, both the default cap and one passed in.
 */
#include "core/transfer/Pacing.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace Vuxo {
namespace {

TEST(PacingTest, AChunkIsHalfASecondInWholeKibWithinBounds) {
    const struct {
        int64_t speed;
        size_t size;
    } cases[] = {
        {0, 1024},
        {-5, 1024},
        {1000, 1024},
        {4096, 2048},
        {100000, 49152},
        {1 << 20, 524288},
        {10'000'000, 5'000'000 / 1024 * 1024},
        {INT64_MAX, SIZE_MAX},
    };
    for (const auto& c : cases) {
        // Worked case: 100000 B/s halves to 50000 bytes, rounded down to 48 KiB, which is 49152.
        // The INT64_MAX case expects SIZE_MAX, so only the cap decides it.
        EXPECT_EQ(Pacing::ChunkForSpeed(c.speed), std::min(c.size, Pacing::kLargestDownloadChunk)) << c.speed;
        EXPECT_EQ(Pacing::ChunkForSpeed(c.speed, 1 << 20), std::min<size_t>(c.size, 1 << 20)) << c.speed;
    }
}

} // namespace
} // namespace Vuxo
