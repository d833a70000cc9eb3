/*
 * Turns a file's Unix time stamp into the packed MS-DOS date and time fields, and derives its
 * Windows attribute bits from the walk's status and the entry's name. Both functions depend only
 * on their arguments.
 */
#include "plugin/sdk/EntryMetadata.h"

#include <algorithm>
#include <chrono>

namespace Vuxo {

namespace {

using namespace std::chrono;

constexpr int64_t SecondsOf(sys_days day) {
    return duration_cast<seconds>(day.time_since_epoch()).count();
}

constexpr int64_t kFirstDosSecond = SecondsOf(sys_days{year{1980} / January / 1});
// The last representable moment is 23:59:58, because DOS time stores the seconds halved.
constexpr int64_t kLastDosSecond = SecondsOf(sys_days{year{2107} / December / 31}) + 23 * 3600 + 59 * 60 + 58;

} // namespace

DosDateTime ToDosDateTime(int64_t unixSeconds) {
    const int64_t clamped = std::clamp(unixSeconds, kFirstDosSecond, kLastDosSecond);
    // Clamping to 1980 or later keeps the value positive, so / and % give the day number and the
    // second of that day without rounding toward zero.
    const int64_t dayNumber = clamped / 86400; // non-negative after clamping
    const int64_t secondOfDay = clamped % 86400;
    const year_month_day ymd{sys_days{days{dayNumber}}};
    const int yearsSince1980 = static_cast<int>(ymd.year()) - 1980;
    const unsigned month = static_cast<unsigned>(ymd.month());
    const unsigned day = static_cast<unsigned>(ymd.day());
    const auto hour = static_cast<unsigned>(secondOfDay / 3600);
    const auto minute = static_cast<unsigned>(secondOfDay / 60 % 60);
    const auto second = static_cast<unsigned>(secondOfDay % 60);

    DosDateTime result;
    // The year offset goes in bits 9 to 15, the month in 5 to 8 and the day in 0 to 4; e.g.
    // 1980-01-01 gives (0<<9)|(1<<5)|1 = 0x0021.
    result.date = static_cast<uint16_t>((yearsSince1980 << 9) | (month << 5) | day);
    // Seconds are stored halved in five bits, so an odd second rounds down; e.g. 13:05:07 gives
    // (13<<11)|(5<<5)|3 = 0x68A3.
    result.time = static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
    return result;
}

uint32_t WindowsAttributes(const EntryStatus& status, std::string_view name) {
    // A folder gets only the directory bit, and a file always gets the archive bit.
    uint32_t attributes = status.isDirectory ? kAttributeDirectory : kAttributeArchive;
    if (!status.ownerWritable) {
        attributes |= kAttributeReadOnly;
    }
    if (!name.empty() && name.front() == '.') {
        attributes |= kAttributeHidden;
    }
    return attributes;
}

} // namespace Vuxo
