// The blob stream: text mode and the code pages, seeking, and translated tables.
#include <gtest/gtest.h>

#include "engine/codepage.h"
#include "memo/Memo.h"
#include "memo_fixture.h"

namespace sorvel {
namespace {

using test::Bytes;
using test::MemoTest;

// A block in this file is 512 bytes, so the text of block n starts at byte n * 512 + 8, behind an
// 8-byte header; block 1 gives 520. The raw bytes are compared as well as the memo read back,
// because a conversion missed in both directions would still return the right text.
TEST_F(MemoTest, TextModeConvertsBetweenCodePagesOnlyForText) {
  std::vector<int32_t> unused;
  OpenMemo(kMemoKindDbase4, test::Dbase4File(512, {}, &unused));
  // The bytes above 0x7F are the ones the two code pages place differently, so they show whether a
  // conversion took place. CR, LF and tab must not make the text count as binary.
  const std::string ansi = "caf\xE9 \xE0 la cr\xE8me\r\n\ttab";
  struct Case {
    const char* what;
    std::string data;
    bool text_check;
    bool converted;
  };
  const Case cases[] = {
      {"text, checked", ansi, true, true},
      {"text, not checked", ansi, false, false},
      {"a control byte makes it binary", ansi + '\x01', true, false},
      {"the few control codes still count as text", "a\x0F\x14\x15z\xE9", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string original = c.data;
    const int32_t block = WriteMemo(c.data, c.text_check);
    ASSERT_GT(block, 0) << error_state.ErrorMessage;
    EXPECT_EQ(c.data, original) << "the caller's data stays as it was";
    const Bytes file = test::ReadFileBytes(dir.file("t.dbt"));
    const std::string stored(file.begin() + block * 512 + 8,
                             file.begin() + block * 512 + 8 + static_cast<long>(c.data.size()));
    EXPECT_EQ(stored, c.converted ? AnsiToOemText(c.data) : c.data);
    EXPECT_EQ(ReadMemo(block, c.text_check), c.data);
  }
}

TEST_F(MemoTest, Dbase3TextEndsAtItsEndByteAndIsConverted) {
  std::vector<int32_t> blocks;
  const std::string oem = AnsiToOemText("na\xEFve caf\xE9");
  OpenMemo(kMemoKindDbase3, test::Dbase3File({oem + "\x1A garbage after the end"}, &blocks));
  // The text check on reading turns the OEM bytes back into ANSI; without it the stored bytes come
  // back as they are. Both readings stop before the 0x1A.
  EXPECT_EQ(ReadMemo(blocks[0], true), "na\xEFve caf\xE9");
  EXPECT_EQ(ReadMemo(blocks[0], false), oem);
}

TEST_F(MemoTest, SeekingFindsTheLengthOfATextMemoFirst) {
  std::vector<int32_t> blocks;
  OpenMemo(kMemoKindDbase3, test::Dbase3File({"0123456789"}, &blocks));
  ASSERT_EQ(CreateBlobDescriptor(false, blocks[0], kBlobRead), blocks[0]);
  // The size stays unknown at -1 after opening; the seek from the end below is what has to work it
  // out.
  EXPECT_EQ(SelectedMemoFile()->blob.size, -1);
  EXPECT_EQ(SeekBlobStream(0, 2), 10);
  // Origin 2 counts from the end, 0 from the start and 1 from the current position. Here 10 - 4
  // gives 6, so a read of up to 16 bytes returns just the 4 that are left.
  EXPECT_EQ(SeekBlobStream(-4, 2), 6);
  char piece[16] = {};
  EXPECT_EQ(ReadBlobStream(piece, sizeof piece), 4u);
  EXPECT_EQ(std::string(piece, 4), "6789");
  EXPECT_EQ(SeekBlobStream(2, 0), 2);
  EXPECT_EQ(SeekBlobStream(3, 1), 5);
  // From position 5 this would reach -45, and it stops at 0 instead. The seek with origin 9 then
  // leaves 0 in place, which the read of "012" confirms.
  EXPECT_EQ(SeekBlobStream(-50, 1), 0) << "never before the start";
  EXPECT_EQ(SeekBlobStream(7, 9), 0) << "an unknown origin keeps the position";
  EXPECT_EQ(ReadBlobStream(piece, 3), 3u);
  EXPECT_EQ(std::string(piece, 3), "012");
  DestroyBlobDescriptor();
  EXPECT_EQ(SeekBlobStream(0, 0), 0) << "no active descriptor";
  EXPECT_EQ(error_state.ErrorCode, 0);
}

TEST_F(MemoTest, WritingAfterASeekBackKeepsTheWholeMemo) {
  std::vector<int32_t> unused;
  OpenMemo(kMemoKindDbase4, test::Dbase4File(512, {}, &unused));
  // Block 0 together with kBlobWrite starts a new memo, and the call returns the block number it
  // was given.
  const int32_t block = CreateBlobDescriptor(false, 0, kBlobWrite);
  ASSERT_GT(block, 0);
  EXPECT_EQ(WriteBlobStream("hello world", 11), 11u);
  EXPECT_EQ(SeekBlobStream(0, 0), 0);
  EXPECT_EQ(WriteBlobStream("J", 1), 1u);
  // After the one-byte write the position is 1, but the end must still be 11: the length is the
  // furthest byte written, not the last position.
  EXPECT_EQ(SeekBlobStream(0, 2), 11);
  DestroyBlobDescriptor();
  EXPECT_EQ(ReadMemo(block, false), "Jello world");
}

// XOR with a constant undoes itself, so the same procedure can serve as both the read and the
// write translation.
uint8_t Flip(uint8_t c) { return c ^ 0x5A; }
void Scramble(uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) bytes[i] = Flip(bytes[i]);
}

TEST_F(MemoTest, TranslatedTablesPassMemosThroughTheirProcedures) {
  std::vector<int32_t> unused;
  OpenMemo(kMemoKindDbase4, test::Dbase4File(512, {}, &unused));
  table.read_translation = Scramble;
  table.write_translation = Scramble;
  std::string text;
  // Ten lines of 8 bytes, ninety of 9 and two hundred of 10 make 2890 bytes, which spreads the
  // memo over several blocks.
  for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\r\n";
  const int32_t block = WriteMemo(text, false);
  ASSERT_GT(block, 0) << error_state.ErrorMessage;
  const Bytes file = test::ReadFileBytes(dir.file("t.dbt"));
  ASSERT_EQ(file.size(), block * 512u + 8 + text.size());
  EXPECT_EQ(test::Get32(file, block * 512 + 4), text.size() + 8) << "the header is not translated";
  EXPECT_EQ(file[block * 512 + 8], Flip('l'));
  EXPECT_EQ(ReadMemo(block, false), text);

  // Reading in small uneven pieces crosses the transfer windows.
  ASSERT_EQ(CreateBlobDescriptor(false, block, kBlobRead), block);
  // 2890 bytes in pieces of 37 make 78 full reads and a last one of 4; the loop ends when a read
  // returns 0.
  std::string pieces;
  char piece[37];
  while (size_t read = ReadBlobStream(piece, sizeof piece)) pieces.append(piece, read);
  DestroyBlobDescriptor();
  EXPECT_EQ(pieces, text);

  ASSERT_TRUE(GetMemo(block));
  ASSERT_EQ(MemoLines().size(), 300u);
  EXPECT_EQ(MemoLines()[299].text, "line 299");
}

// The end bytes of a dBase III text are found through the read translation, like the text.
TEST_F(MemoTest, TranslatedDbase3MemosEndWhereTheirTextEnds) {
  // A memo file with nothing but its header block, whose next free block is 1.
  Bytes empty(512, 0);
  empty[0] = 1;
  OpenMemo(kMemoKindDbase3, empty);
  table.read_translation = Scramble;
  table.write_translation = Scramble;
  for (const std::string& text : {std::string("short"), std::string(700, 'x'), std::string("with \x1A inside")}) {
    SCOPED_TRACE(text.size());
    const int32_t block = WriteMemo(text, false);
    ASSERT_GT(block, 0) << error_state.ErrorMessage;
    EXPECT_EQ(ReadMemo(block, false), text);
  }
}

}  // namespace
}  // namespace sorvel
