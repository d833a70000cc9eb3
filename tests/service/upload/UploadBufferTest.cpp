// An upload's buffers against the budget of waiting connections' buffers: they take what the budget can
// spare and keep the small uncharged floor when it has nothing, one address no more than its share, and
// every byte goes back.
#include "service/upload/UploadBuffer.h"
#include "core/http/FormBodyBudget.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Vuxo {
namespace {

TEST(UploadBufferTest, BuffersTakeWhatTheBudgetSparesAndGiveItBack) {
    constexpr size_t kWanted = 1024 * 1024;
    FormBodyBudget budget(3 * kWanted, 2 * kWanted);
    std::vector<std::unique_ptr<UploadBuffer>> buffers;
    for (const char* address : {"10.0.0.1", "10.0.0.1", "10.0.0.1", "10.0.0.2", "10.0.0.2"}) {
        buffers.push_back(std::make_unique<UploadBuffer>(budget, address));
        buffers.back()->Resize(kWanted);
        buffers.back()->Data()[buffers.back()->Size() - 1] = 'x'; // all of it is there to write
    }
    EXPECT_EQ(buffers[0]->Size(), kWanted);
    EXPECT_EQ(buffers[1]->Size(), kWanted);
    EXPECT_LT(buffers[2]->Size(), kWanted) << "the rest of the address's share";
    EXPECT_LE(budget.GetHeld("10.0.0.1"), static_cast<int64_t>(2 * kWanted));
    EXPECT_EQ(buffers[3]->Size(), kWanted);
    EXPECT_LT(buffers[4]->Size(), kWanted) << "the rest of the budget";
    EXPECT_LE(budget.GetHeld(), static_cast<int64_t>(3 * kWanted));
    for (int i = 0; i < 2; ++i) { // the first takes what whole page runs left over
        buffers.push_back(std::make_unique<UploadBuffer>(budget, "10.0.0.3"));
        buffers.back()->Resize(kWanted);
    }
    EXPECT_EQ(buffers.back()->Size(), UploadBuffer::kFloor) << "nothing left: the floor, uncharged";
    // A trickling upload's buffer shrinks and its bytes serve another.
    buffers[0]->Resize(1000);
    EXPECT_EQ(buffers[0]->Size(), UploadBuffer::kFloor);
    buffers[4]->Resize(kWanted);
    EXPECT_EQ(buffers[4]->Size(), kWanted);
    buffers.clear();
    EXPECT_EQ(budget.GetHeld(), 0);
}

} // namespace
} // namespace Vuxo
