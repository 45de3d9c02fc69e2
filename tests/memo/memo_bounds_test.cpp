// Malformed memo files and block numbers: each read stays inside the file and either gives its
// code or the data up to the end of the file.
#include <gtest/gtest.h>

#include "memo/Memo.h"
#include "memo_fixture.h"

namespace sorvel {
namespace {

using test::Bytes;
using test::MemoTest;

// Each bad block goes through two entry points, CreateBlobDescriptor and GetMemo. The record
// number 7 in the messages is the one OpenMemo puts in the table, and the bracketed name tells
// which call reported.
TEST_F(MemoTest, BadBlockNumbersAndCutFilesGiveInvalidMemoAddress) {
  std::vector<int32_t> blocks;
  const Bytes dbase3 = test::Dbase3File({"one"}, &blocks);
  const Bytes foxpro = test::FoxProFile(64, {"one"}, &blocks);
  Bytes foxpro_cut = foxpro;
  // Block 8 starts at byte 512, so the file ends at 517 with 5 of the 8 header bytes present.
  foxpro_cut.resize(8 * 64 + 5);  // the block header of block 8 is cut short
  struct Case {
    const char* what;
    uint8_t kind;
    Bytes file;
    int32_t block;
  };
  // The dBase III file is 1024 bytes, a header block and one memo block, so block 2 starts exactly
  // at its end and block 3 beyond it. The FoxPro file is 576 bytes: "one" fills block 8, and block
  // 10 would start at 640. INT32_MIN has no positive counterpart in 32 bits, so plain negation of
  // it would overflow.
  const Case cases[] = {
      {"block past the end", kMemoKindDbase3, dbase3, 3},
      {"block at the end of the file", kMemoKindDbase3, dbase3, 2},
      {"the largest block number", kMemoKindDbase4, dbase3, INT32_MAX},
      {"the smallest block number", kMemoKindDbase4, dbase3, INT32_MIN},
      {"FoxPro block past the end", kMemoKindFoxPro, foxpro, 10},
      {"FoxPro block header cut short", kMemoKindFoxPro, foxpro_cut, 8},
      {"an empty file", kMemoKindFoxPro, Bytes{}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenMemo(c.kind, c.file);
    error_state.ErrorCode = 0;
    EXPECT_EQ(CreateBlobDescriptor(false, c.block, kBlobRead), 0);
    EXPECT_EQ(error_state.ErrorCode, code::kInvalidMemoAddress);
    EXPECT_NE(error_state.ErrorMessage.find(" Record # 7 [CreateBlobDescriptor]"),
              std::string::npos);
    EXPECT_FALSE(SelectedMemoFile()->blob.active);
    // Cleared so that the code checked below can only come from GetMemo.
    error_state.ErrorCode = 0;
    EXPECT_FALSE(GetMemo(c.block));
    EXPECT_EQ(error_state.ErrorCode, code::kInvalidMemoAddress);
    EXPECT_NE(error_state.ErrorMessage.find(" Record # 7 [GetMemo]"), std::string::npos);
  }
  OpenMemo(kMemoKindDbase3, dbase3);
  CreateBlobDescriptor(false, 5, kBlobRead);
  EXPECT_EQ(error_state.ErrorMessage,
            "5 " + dir.file("t.dbt") + " Record # 7 [CreateBlobDescriptor]");
}

TEST_F(MemoTest, LengthsAndEndsBeyondTheFileAreReadUpToItsEnd) {
  // Little-endian 0xFFFFFFF0, which is -16 if taken as signed, so a signed comparison with the
  // file size would let it through.
  Bytes dbase4_long = {0xFF, 0xFF, 0x08, 0x00, 0xF0, 0xFF, 0xFF, 0xFF};  // almost 4 GB
  Bytes foxpro_long = {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF};
  // The stored length counts the 8-byte header, so 3 - 8 in unsigned arithmetic would wrap to
  // almost 4 GB. The memo must read as empty although "tail" follows it.
  Bytes dbase4_short = {0xFF, 0xFF, 0x08, 0x00, 3, 0, 0, 0};  // a length below its own header
  struct Case {
    const char* what;
    uint8_t kind;
    Bytes memo;
    std::string expected;
  };
  const Case cases[] = {
      {"dBase IV length larger than the file", kMemoKindDbase4, dbase4_long, "tail"},
      {"FoxPro length larger than the file", kMemoKindFoxPro, foxpro_long, "tail"},
      {"dBase IV length below 8", kMemoKindDbase4, dbase4_short, ""},
      {"dBase III text without its end byte", kMemoKindDbase3, test::Text("no end"), "no end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file(512, 0);
    file[7] = 0x40;  // FoxPro block size 64; unused by the others
    test::Append(file, c.memo);
    if (c.kind != kMemoKindDbase3) test::Append(file, test::Text("tail"));
    OpenMemo(c.kind, file);
    // Both numbers lead to byte 512, where the memo was appended: 8 * 64 for FoxPro, 1 * 512 for
    // the others.
    const int32_t block = c.kind == kMemoKindFoxPro ? 8 : 1;
    EXPECT_EQ(ReadMemo(block, false), c.expected);
    ASSERT_EQ(CreateBlobDescriptor(false, block, kBlobRead), block);
    // After a dBase IV or FoxPro header the file holds only the 4 bytes of "tail": 512 + 8 + 4 =
    // 524.
    EXPECT_LE(SelectedMemoFile()->blob.size, 4) << "bounded by the file";
    DestroyBlobDescriptor();
    ASSERT_TRUE(GetMemo(block));
    EXPECT_EQ(MemoLines().empty() ? "" : MemoLines()[0].text, c.expected);
  }
}

TEST_F(MemoTest, MemoOperationsNeedATableWithAMemoFile) {
  struct Call {
    const char* name;
    // A plain function pointer, so the lambdas capture nothing and reach the table through
    // memo_test_table.
    void (*run)();
  };
  const Call calls[] = {
      {"CreateBlobDescriptor", [] { CreateBlobDescriptor(false, 1, kBlobRead); }},
      {"DestroyBlobDescriptor", [] { DestroyBlobDescriptor(); }},
      {"AssignMemo",
       [] {
         MemoTextFile text;
         const int32_t block = 1;
         AssignMemo(text, &block);
         EXPECT_EQ(text.Reset(), 100);
       }},
      {"GetMemo", [] { EXPECT_FALSE(GetMemo(1)); }},
  };
  // OpenMemo, which sets the name in other tests, is not called here: the table must have no open
  // memo file, yet the second message starts with its name.
  table.file_name = dir.file("t.dbf");
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    test::memo_test_table = nullptr;
    call.run();
    EXPECT_EQ(error_state.ErrorCode, code::kNoDatabase);
    // ErrorCode is not cleared between calls. A call that reported nothing would still fail here,
    // because the message left over names another call or has the other pass's text.
    EXPECT_EQ(error_state.ErrorMessage, std::string(" [") + call.name + "]");
    test::memo_test_table = &table;
    call.run();
    EXPECT_EQ(error_state.ErrorCode, code::kNoMemoFile);
    EXPECT_EQ(error_state.ErrorMessage, table.file_name + " No Memo Field [" + call.name + "]");
  }
}

}  // namespace
}  // namespace sorvel
