// The three layouts read by kind, the block sizes their headers give, and the form in which new
// memos are written.
#include <gtest/gtest.h>

#include "memo/Memo.h"
#include "memo_fixture.h"

namespace sorvel {
namespace {

using test::Bytes;
using test::MemoTest;

// Gives text that looks random but is the same on each run for the same seed. It holds no 0x1A, so
// it can be stored in the plain dBase III form.
std::string LongText(size_t length, uint32_t seed = 1) {
  std::string text(length, ' ');
  for (size_t i = 0; i < length; ++i) {
    // Unsigned arithmetic wraps at 32 bits, as intended here. Seed 1 becomes 1103527590, whose
    // upper half is 16838, and 16838 % 30 = 8 picks 'i'.
    seed = seed * 1103515245 + 12345;
    // The literal has 29 characters, and index 29 is its closing zero byte. The text therefore
    // also holds zero bytes, and CR or LF on their own, which a reader must return unchanged.
    text[i] = "abcdefghij KLMNOP\r\n0123456789"[(seed >> 16) % 30];
  }
  return text;
}

TEST_F(MemoTest, ReadsEachLayoutByItsKind) {
  // Covers a short text, one longer than a 512-byte block, an empty one and a single byte. The
  // long one moves the later memos, so their block numbers are not simply consecutive in small
  // blocks.
  const std::vector<std::string> texts = {"Hello\r\nWorld", LongText(700), "", "x"};
  struct Case {
    const char* what;
    uint8_t kind;
    uint16_t block_size;
  };
  const Case cases[] = {
      {"dBase III text ending in 0x1A", kMemoKindDbase3, 512},
      {"FoxPro, block size 64", kMemoKindFoxPro, 64},
      {"FoxPro, block size 512", kMemoKindFoxPro, 512},
      {"dBase IV, block size 512", kMemoKindDbase4, 512},
      {"dBase IV long header, block size 1024", kMemoKindDbase4Long, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int32_t> blocks;
    // Both dBase IV kinds share one builder and differ here in block size only. The builder
    // reports where each text begins, and the reads below use those numbers.
    const Bytes file = c.kind == kMemoKindDbase3   ? test::Dbase3File(texts, &blocks)
                       : c.kind == kMemoKindFoxPro ? test::FoxProFile(c.block_size, texts, &blocks)
                                                   : test::Dbase4File(c.block_size, texts, &blocks);
    OpenMemo(c.kind, file);
    EXPECT_EQ(SelectedMemoFile()->block_size, c.block_size);
    EXPECT_EQ(GetMemoType(), c.kind);
    for (size_t i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE(i);
      const std::optional<std::string> text = ReadMemo(blocks[i], false);
      // Has to stop the test on a failed read, because the next line dereferences the result.
      ASSERT_TRUE(text.has_value()) << error_state.ErrorMessage;
      EXPECT_EQ(*text, texts[i]);
    }
  }
}

TEST(MemoKinds, BlockSizeComesFromEachKindsHeader) {
  Bytes header(24, 0);
  // One header carries both size fields at once, so reading the wrong offset or the wrong byte
  // order gives a different number: 0x0040 read little-endian would be 16384.
  header[6] = 0x00, header[7] = 0x40;  // FoxPro: 64, big-endian
  header[20] = 0x00, header[21] = 0x04;  // dBase IV: 1024, little-endian
  EXPECT_EQ(BlockSizeOf(kMemoKindFoxPro, header.data(), header.size()), 64);
  EXPECT_EQ(BlockSizeOf(kMemoKindDbase4, header.data(), header.size()), 1024);
  EXPECT_EQ(BlockSizeOf(kMemoKindDbase4Long, header.data(), header.size()), 1024);
  // dBase III has a fixed block size, so the filled fields must not count.
  EXPECT_EQ(BlockSizeOf(kMemoKindDbase3, header.data(), header.size()), 512);
  const Bytes zeros(24, 0);
  // A stored size of 0 falls back to 512, and so does a header of 3 bytes, which ends before
  // either field.
  for (uint8_t kind : {kMemoKindFoxPro, kMemoKindDbase4}) {
    EXPECT_EQ(BlockSizeOf(kind, zeros.data(), zeros.size()), 512) << int{kind};
    EXPECT_EQ(BlockSizeOf(kind, zeros.data(), 3), 512) << "a header cut short";
  }
}

TEST(MemoKinds, KindAndExtensionFollowTheVersionByte) {
  struct Case {
    uint8_t version;
    uint8_t kind;
    const char* extension;
  };
  // The last two versions are not memo kinds themselves and fall back to 0x8B. Kind and extension
  // are chosen separately: 0x30 gets the fallback kind but still the extension FPT.
  const Case cases[] = {{0x83, 0x83, "DBT"}, {0x8B, 0x8B, "DBT"}, {0x8C, 0x8C, "DBT"},
                        {0xF5, 0xF5, "FPT"}, {0x03, 0x8B, "DBT"}, {0x30, 0x8B, "FPT"}};
  for (const Case& c : cases) {
    EXPECT_EQ(MemoKindOf(c.version), c.kind) << int{c.version};
    EXPECT_STREQ(MemoExtension(c.version), c.extension) << int{c.version};
  }
  EXPECT_EQ(GetMemoType(), kDefaultMemoKind) << "no table in use";
}

TEST_F(MemoTest, FirstMemoOfANewFileLandsInBlockOneWithItsHeader) {
  // The name given is the table's; the memo file is created next to it as t.dbt.
  CreateMemofile(dir.file("t.dbf"), kDefaultMemoKind, kDefaultMemoBlockSize, "CreateMemofile()");
  table.header[0] = kMemoKindDbase4;
  table.file_name = dir.file("t.dbf");
  MemoOpen(dir.file("t"));
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;

  EXPECT_EQ(WriteMemo("first memo", false), 1);
  const Bytes file = test::ReadFileBytes(dir.file("t.dbt"));
  // Block 0 is the header, and the memo starts at byte 512 with 8 bytes of its own header. The
  // last block is not padded, so the file ends after the text.
  ASSERT_EQ(file.size(), 512u + 8 + 10);
  EXPECT_EQ(test::Get32(file, 0), 2u) << "the next free block, past the end of the file";
  EXPECT_EQ(test::Get16(file, 20), 512) << "the rest of the header stays";
  EXPECT_TRUE(std::all_of(file.begin() + 24, file.begin() + 512, [](uint8_t b) { return b == 0; }));
  // The dBase IV length is little-endian and counts the block header too: 8 + 10 = 18.
  EXPECT_EQ(Bytes(file.begin() + 512, file.begin() + 520),
            (Bytes{0xFF, 0xFF, 0x08, 0x00, 18, 0, 0, 0}));
  EXPECT_EQ(std::string(file.begin() + 520, file.end()), "first memo");

  // A second memo for the same record goes to the end; the first one stays.
  EXPECT_EQ(WriteMemo("second", false), 2);
  EXPECT_EQ(ReadMemo(1, false), "first memo");
  EXPECT_EQ(ReadMemo(2, false), "second");
  EXPECT_EQ(test::ReadFileBytes(dir.file("t.dbt")).size(), 1024u + 8 + 6);
  EXPECT_EQ(test::Get32(test::ReadFileBytes(dir.file("t.dbt")), 0), 3u);
}

// Another program allocates from the header's next free block; whatever it left there, ours go to
// the end of the file, and the field names the block after them again.
TEST_F(MemoTest, NextFreeBlockStaysTrueWhateverTheHeaderSaid) {
  std::vector<int32_t> blocks;
  // The stored numbers point at a used block or at the largest int32_t. Following any of them
  // would overwrite their memos or write far past the end.
  for (uint32_t stored : {1u, 2u, 2147483647u}) {
    SCOPED_TRACE(stored);
    Bytes file = test::Dbase4File(512, {"theirs", std::string(600, 't')}, &blocks);
    test::Put32(file, 0, stored);
    OpenMemo(kMemoKindDbase4, file);
    const int32_t block = WriteMemo("ours", false);
    // Their last memo takes 608 bytes with its header, so two blocks. The next free one is two
    // after its start.
    EXPECT_EQ(block, blocks.back() + 2);
    const Bytes after = test::ReadFileBytes(dir.file("t.dbt"));
    EXPECT_EQ(test::Get32(after, 0), static_cast<uint32_t>(block) + 1);
    EXPECT_EQ(ReadMemo(blocks[0], false), "theirs");
    EXPECT_EQ(ReadMemo(block, false), "ours");
  }
}

TEST_F(MemoTest, Dbase3MemosAreWrittenInTheDbase3Form) {
  Bytes file(512, 0);
  test::Put32(file, 0, 1);
  // The file is now 513 bytes long. Rounding up would give block 2, so a lone end byte has to be
  // recognised for the first memo to land in block 1.
  file.push_back(0x1A);
  OpenMemo(kMemoKindDbase3, file);
  EXPECT_EQ(WriteMemo("in block one", false), 1) << "over the end byte of the empty file";
  Bytes after = test::ReadFileBytes(dir.file("t.dbt"));
  // This form has no header or length; two 0x1A bytes end the text.
  EXPECT_EQ(std::string(after.begin() + 512, after.end()), "in block one\x1A\x1A");
  EXPECT_EQ(test::Get32(after, 0), 2u) << "the next free block, for dBase III programs";
  EXPECT_EQ(ReadMemo(1, false), "in block one");

  const std::string long_text = LongText(600);
  // 600 bytes and the two end bytes fill blocks 2 and 3, so the next memo must get block 4.
  EXPECT_EQ(WriteMemo(long_text, false), 2);
  after = test::ReadFileBytes(dir.file("t.dbt"));
  EXPECT_EQ(after.size(), 1024u + 600 + 2);
  EXPECT_EQ(test::Get32(after, 0), 4u);
  EXPECT_EQ(ReadMemo(2, false), long_text);
  EXPECT_EQ(WriteMemo("next", false), 4);
}

// A 0x1A would end the dBase III text early: such data keeps the dBase IV header, read back whole.
TEST_F(MemoTest, Dbase3MemoHoldingAnEndByteKeepsTheBlockHeader) {
  Bytes file(512, 0);
  test::Put32(file, 0, 1);
  OpenMemo(kMemoKindDbase3, file);
  // The length does not fit in 16 bits, so a header length cut to two bytes would show as well.
  std::string binary = LongText(70000);
  binary[40000] = '\x1A';
  EXPECT_EQ(WriteMemo(binary, false), 1);
  const Bytes after = test::ReadFileBytes(dir.file("t.dbt"));
  EXPECT_EQ(Bytes(after.begin() + 512, after.begin() + 516), (Bytes{0xFF, 0xFF, 0x08, 0x00}));
  EXPECT_EQ(ReadMemo(1, false), binary);
  const uint32_t next = WriteMemo("text", false);
  // The first memo ends at byte 512 + 8 + 70000 = 70520. Rounded up to whole blocks that gives
  // block 138.
  EXPECT_EQ(next, (512u + 8 + 70000 + 511) / 512);
  EXPECT_EQ(ReadMemo(static_cast<int32_t>(next), false), "text");
}

TEST_F(MemoTest, Dbase3FilesOfOlderVersionsStayReadable) {
  // A dBase IV block header in a dBase III file, referenced by a negated block number.
  Bytes file(512, 0);
  test::Put32(file, 0, 2);
  test::Append(file, Bytes{0xFF, 0xFF, 0x08, 0x00, 13, 0, 0, 0});
  test::Append(file, test::Text("older"));
  OpenMemo(kMemoKindDbase3, file);
  // Both signs lead to the same block, and the mark FF FF 08 00 at its start tells the reader that
  // a header precedes the text.
  EXPECT_EQ(ReadMemo(-1, false), "older");
  EXPECT_EQ(ReadMemo(1, false), "older");
}

TEST_F(MemoTest, FoxProMemosGetTheFoxProHeaderAndTheNextFreeBlock) {
  std::vector<int32_t> blocks;
  OpenMemo(kMemoKindFoxPro, test::FoxProFile(64, {"old"}, &blocks));
  // The first 512 bytes are the header area, which is eight blocks of 64, so the first memo sits
  // in block 8.
  ASSERT_EQ(blocks, std::vector<int32_t>{8});
  EXPECT_EQ(WriteMemo(std::string(100, 'f'), false), 9);
  const Bytes file = test::ReadFileBytes(dir.file("t.fpt"));
  ASSERT_EQ(file.size(), 9u * 64 + 8 + 100);
  // Type 1 and then the length, both big-endian. Unlike in dBase IV, the length is that of the
  // text alone, 100 and not 108.
  EXPECT_EQ(Bytes(file.begin() + 9 * 64, file.begin() + 9 * 64 + 8),
            (Bytes{0, 0, 0, 1, 0, 0, 0, 100}));
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{0, 0, 0, 11})) << "big-endian, after 9 and 10";
  EXPECT_EQ(ReadMemo(8, false), "old");
  EXPECT_EQ(ReadMemo(9, false), std::string(100, 'f'));
}

TEST_F(MemoTest, MemosOfEveryKindRoundTrip) {
  struct Case {
    const char* what;
    uint8_t kind;
    Bytes file;
    uint16_t block_size;
  };
  std::vector<int32_t> unused;
  // The next free block in this header is 0. Writing must still work, because the position comes
  // from the length of the file.
  Bytes empty3(512, 0);
  empty3.push_back(0x1A);
  const Case cases[] = {
      {"dBase III", kMemoKindDbase3, empty3, 512},
      {"dBase IV", kMemoKindDbase4, test::Dbase4File(512, {}, &unused), 512},
      {"FoxPro, block size 64", kMemoKindFoxPro, test::FoxProFile(64, {}, &unused), 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenMemo(c.kind, c.file);
    // The longest text that fits in one block behind an 8-byte header: 504 or 56 bytes. The
    // lengths below test this limit and one byte more.
    const size_t one_block = c.block_size - kBlockHeaderSize;
    for (size_t length : {size_t{1}, one_block, one_block + 1, size_t{c.block_size}, size_t{100000}}) {
      SCOPED_TRACE(length);
      // The length is also the seed, so the texts differ from their first bytes on and a read from
      // the wrong block cannot match.
      const std::string text = LongText(length, static_cast<uint32_t>(length));
      const int32_t block = WriteMemo(text, false);
      ASSERT_NE(block, 0) << error_state.ErrorMessage;
      EXPECT_EQ(ReadMemo(block, false), text);
    }
    // A memo of 0 bytes is no memo: block 0, read back empty.
    EXPECT_EQ(WriteMemo("", false), 0);
    // Reading block 0 through the blob calls gives 0 bytes and sets no error, just as ReadMemo
    // treats it as empty.
    CreateBlobDescriptor(false, 0, kBlobRead);
    char byte;
    EXPECT_EQ(ReadBlobStream(&byte, 1), 0u);
    DestroyBlobDescriptor();
    EXPECT_EQ(error_state.ErrorCode, 0);
    EXPECT_TRUE(GetMemo(0));
    EXPECT_TRUE(MemoLines().empty());
  }
}

}  // namespace
}  // namespace sorvel
