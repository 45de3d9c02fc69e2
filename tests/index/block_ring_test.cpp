/*
 * Checks BlockRing as a last-in, first-out store of byte blocks on a circular, doubly linked list.
 * The tests write a mark into a block's first data byte, and Walk collects those marks from oldest
 * to newest to show which blocks are held and in what order. Around that they check the links, the
 * size limits, the zeroing of new blocks, and what a move leaves on either side.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "index/SvNdxLow.h"

namespace sorvel {
namespace {

// The links are circular, but RingNext gives null after the newest block, which ends the loop.
// Each block needs at least one data byte, as the first is read.
std::vector<uint8_t> Walk(const BlockRing& ring) {
  std::vector<uint8_t> marks;
  for (RingBlock* block = ring.RingNext(nullptr); block; block = ring.RingNext(block)) {
    marks.push_back(block->data()[0]);
  }
  return marks;
}

TEST(BlockRing, WalksOldestToNewestAndTakesTheNewest) {
  BlockRing ring;
  EXPECT_TRUE(ring.empty());
  EXPECT_EQ(ring.RingNext(nullptr), nullptr);
  EXPECT_EQ(ring.RingTake(), nullptr);

  for (uint8_t mark = 1; mark <= 4; ++mark) {
    RingBlock* block = ring.RingAlloc(mark * 10);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(ring.head(), block);
    EXPECT_EQ(block->size(), mark * 10);
    EXPECT_EQ(block->total_size, mark * 10 + kRingHeaderSize);
    block->data()[0] = mark;
  }
  EXPECT_EQ(Walk(ring), (std::vector<uint8_t>{1, 2, 3, 4}));

  std::unique_ptr<RingBlock> taken = ring.RingTake();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->data()[0], 4);
  EXPECT_EQ(taken->size(), 40);
  EXPECT_EQ(Walk(ring), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(ring.head()->data()[0], 3);

  // The ring stays circular and doubly linked after every change.
  const RingBlock* head = ring.head();
  // With 3 at the head, next leads to the older 2, while prev wraps round to the oldest, 1.
  EXPECT_EQ(head->prev->memory.data()[0], 1);
  EXPECT_EQ(head->next->memory.data()[0], 2);
  EXPECT_EQ(head->prev->next, head);
  EXPECT_EQ(head->next->prev, head);

  for (uint8_t expected : {3, 2, 1}) {
    taken = ring.RingTake();
    EXPECT_EQ(taken->data()[0], expected);
    FreeMem(taken->memory, taken->total_size);  // released early, as the key pools are
    EXPECT_TRUE(taken->memory.none());
  }
  EXPECT_TRUE(ring.empty());
  EXPECT_EQ(ring.RingTake(), nullptr);
}

TEST(BlockRing, IsReusedAfterEmptyingAndGivesZeroedBlocks) {
  BlockRing ring;
  for (int round = 0; round < 3; ++round) {
    RingBlock* block = ring.RingAlloc(64);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(std::all_of(block->data(), block->data() + 64, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(block->prev, block);
    EXPECT_EQ(block->next, block);
    EXPECT_EQ(ring.RingNext(nullptr), block);
    EXPECT_EQ(ring.RingNext(block), nullptr);
    // Dirtied so that memory handed out again without clearing would fail the zero check of the
    // next round.
    std::fill(block->data(), block->data() + 64, 0xAB);
    EXPECT_NE(ring.RingTake(), nullptr);
    EXPECT_TRUE(ring.empty());
  }
}

TEST(BlockRing, SizesAreSixteenBitWithTheHeader) {
  BlockRing ring;
  RingBlock* largest = ring.RingAlloc(kRingMaxDataSize);
  ASSERT_NE(largest, nullptr);
  EXPECT_EQ(largest->total_size, UINT16_MAX);
  EXPECT_EQ(largest->size(), kRingMaxDataSize);
  std::fill(largest->data(), largest->data() + largest->size(), 0x5A);  // all of it is writable

  EXPECT_EQ(ring.RingAlloc(kRingMaxDataSize + 1), nullptr);
  // Cut to 32 or 16 bits this size would be 0, which is accepted below, so the limit has to be
  // tested on the full size_t.
  EXPECT_EQ(ring.RingAlloc(size_t{1} << 32), nullptr);
  EXPECT_EQ(ring.head(), largest);  // a refused block leaves the ring as it was

  RingBlock* empty_block = ring.RingAlloc(0);
  ASSERT_NE(empty_block, nullptr);
  EXPECT_EQ(empty_block->size(), 0);
  EXPECT_EQ(ring.RingNext(nullptr), largest);
}

// Blocks left in a ring go with it; the leak checker of the sanitizer build sees any that do not.
TEST(BlockRing, ReleasesWhatIsLeftAndMoves) {
  BlockRing ring;
  for (int i = 1; i <= 3; ++i) ring.RingAlloc(16)->data()[0] = static_cast<uint8_t>(i);
  BlockRing moved(std::move(ring));
  EXPECT_TRUE(ring.empty());
  EXPECT_EQ(Walk(moved), (std::vector<uint8_t>{1, 2, 3}));

  BlockRing other;
  // The target already holds a block; the assignment must drop it, so mark 9 is absent from the
  // walk.
  other.RingAlloc(8)->data()[0] = 9;
  other = std::move(moved);
  EXPECT_EQ(Walk(other), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(moved.empty());
}

}  // namespace
}  // namespace sorvel
