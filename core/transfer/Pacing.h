// How transfers are paced under the speed limits, in one place: the step a paused transfer sleeps in, how
// often the limits are shared out again, and how much a transfer moves at once for its speed (so that a
// limit can pace it). Constants and a pure function; no state.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Vuxo::Pacing {

// A transfer over its share sleeps in steps of this length; a paced transfer silent for one step is still
// counted as moving (TransferRecord's pacing speed).
inline constexpr int64_t kStepMs = 200;
// The global limits are shared out among the transfers again at most this often.
inline constexpr int64_t kReshareIntervalMs = 200;
// The largest piece a download sends at once.
inline constexpr size_t kLargestDownloadChunk = 256 * 1024;

// What a transfer at `bytesPerSecond` moves at once: half a second's worth, rounded down to whole KiB,
// at least 1 KiB and at most `largest`.
inline size_t ChunkForSpeed(int64_t bytesPerSecond, size_t largest = kLargestDownloadChunk) {
    constexpr int64_t kLeast = 1024;
    const int64_t most = std::max<int64_t>(static_cast<int64_t>(largest), kLeast);
    return static_cast<size_t>(std::clamp<int64_t>(bytesPerSecond / 2 / 1024 * 1024, kLeast, most));
}

} // namespace Vuxo::Pacing
