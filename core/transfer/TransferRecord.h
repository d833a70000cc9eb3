// One live transfer as the aggregator keeps it and as the GUI's snapshot shows it.
// Live records are owned by the aggregator's TransferTable, each guarded by its shard's lock; a snapshot
// copy belongs to the GUI thread. Each side keeps the byte counts of the last five seconds in time buckets
// together with their running sum, so measuring a speed never walks the samples again.
#pragma once

#include "core/transfer/TransferStatusAggregator.h"

#include <cstdint>
#include <deque>
#include <string>

namespace Vuxo {

// Bytes counted in one time bucket, stamped with the clock of the bucket's first report.
struct TransferSample {
    uint64_t count = 0;
    int64_t clockMs = 0;
};

// One direction of a transfer.
struct TransferSide {
    // Length of the speed window, and the span within which reports share one sample.
    static constexpr int64_t kWindowMs = 5000;
    static constexpr int64_t kBucketMs = 50;

    int64_t totalSize = 0;     // announced by SetTotalSize
    int64_t position = 0;      // set by SetPosition, advanced by each report (saturating)
    int64_t startClockMs = 0;  // clock at the record's creation
    int64_t firstSampleMs = 0; // clock of the first report on this side (meaningful once there is one)
    bool hasSamples = false;   // whether this side ever counted a report
    std::deque<TransferSample> samples; // oldest first
    uint64_t sampleSum = 0;             // sum of samples[].count (saturating)
    int64_t speedLimit = -1; // this side's share of the global limit, bytes per second; negative: none

    // Counts `count` bytes at `nowMs` and forgets samples that left the window.
    void AddSample(uint64_t count, int64_t nowMs);
    // Drops samples stamped kWindowMs or more before `nowMs` (a sample ahead of now stays).
    void Prune(int64_t nowMs);
    // Back to the state of a new side, keeping the samples' storage.
    void Reset();
};

// Bytes per second of the side at `nowMs`, as the window and the status bar show it: the bytes of every
// sample still inside the window over the time the window covers, that is kWindowMs, or the time since
// the side started when it is younger, but never less than one second.
int64_t CalcTransferSpeed(const TransferSide& side, int64_t nowMs);

// The speed that the sharing of the limits and pacing go by: the window's bytes over the time since the
// oldest of them, counting at most one pause step (Pacing::kStepMs) of silence before it, and never from
// before the window or the first report. A paced transfer that was idle thus cannot spend the unused part of
// its window in one rush, as it could by CalcTransferSpeed while the shares move between transfers.
int64_t CalcPacingSpeed(const TransferSide& side, int64_t nowMs);

struct TransferRecord {
    TransferKey key = nullptr;
    int id = 0;
    TransferSide download;
    TransferSide upload;
    int direction = -1; // -1 until the first position or byte report, then the direction last reported
    std::string peerAddress;
    std::string userName;
    std::string request;
    bool kicked = false;
    bool changed = false; // something the GUI shows changed since the last snapshot

    // The side of a valid direction (kDirectionDownload or kDirectionUpload).
    TransferSide& Side(int dir) { return dir == kDirectionUpload ? upload : download; }
    const TransferSide& Side(int dir) const { return dir == kDirectionUpload ? upload : download; }
    // Back to the state of a new record, keeping the storage of its texts and samples.
    void Reset();
};

} // namespace Vuxo
