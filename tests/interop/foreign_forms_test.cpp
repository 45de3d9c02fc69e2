// A table in the forms other dBase programs write: a FoxPro table with a C field of 300 (its
// length's high byte in the decimals byte), a memo file whose header keeps the next free block,
// an index whose tag states 127 keys a node for 8-byte entries, numeric keys with their own digit
// count. We read it, check it and append to it; the other programs still read it afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "independent_readers.h"
#include "support/mdx_bytes.h"
#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

constexpr uint16_t kFoxBlock = 64;

void PutBigEndian32(test::Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * (3 - i)));
}

// A FoxPro memo file of `memos`, each in its own blocks, its header naming the block after them.
test::Bytes FoxProMemos(const std::vector<std::string>& memos, std::vector<uint32_t>& blocks) {
  test::Bytes file(512, 0);
  file[6] = 0, file[7] = kFoxBlock;
  for (const std::string& memo : memos) {
    blocks.push_back(static_cast<uint32_t>(file.size() / kFoxBlock));
    test::Bytes header(8, 0);
    PutBigEndian32(header, 0, 1);
    PutBigEndian32(header, 4, static_cast<uint32_t>(memo.size()));
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), memo.begin(), memo.end());
    file.resize((file.size() + kFoxBlock - 1) / kFoxBlock * kFoxBlock, 0);
  }
  PutBigEndian32(file, 0, static_cast<uint32_t>(file.size() / kFoxBlock));
  return file;
}

TEST(ForeignForms, TheirTableMemosAndIndexReadAndTakeOurAppends) {
  test::TempDir dir;
  const int records = 300;
  std::vector<std::string> memos;
  for (int n = 0; n < records; ++n) memos.push_back("memo " + std::to_string(n) + std::string(n % 90, '.'));
  std::vector<uint32_t> blocks;
  test::WriteFileBytes(dir.file("fox.fpt"), FoxProMemos(memos, blocks));

  test::MdxTag code{"CODE", 'C', 4, "CODE", "", false, false, {}, 100};
  code.stored_max_keys = 127;
  test::MdxTag num{"NUM", 'N', 12, "NUM", "", false, false, {}, 0};
  std::vector<std::string> rows;
  std::vector<std::string> texts;
  for (int n = 0; n < records; ++n) {
    char head[16], tail[16];
    std::snprintf(head, sizeof head, "C%03d", n);
    std::snprintf(tail, sizeof tail, "%10u%5d", blocks[n], n * 3);
    texts.push_back(std::string(299, static_cast<char>('a' + n % 26)) + "|");
    rows.push_back(head + texts.back() + tail);
    code.entries.push_back({test::CharKey(head, 4), static_cast<uint32_t>(n + 1)});
    num.entries.push_back({test::OtherWritersNumKey(n * 3), static_cast<uint32_t>(n + 1)});
  }
  const std::string table = dir.file("fox.dbf");
  test::Bytes bytes = test::StandardTable(
      0xF5, {{"CODE", 'C', 4}, {"TEXT", 'C', 300 - 256, 1}, {"NOTES", 'M', 10}, {"NUM", 'N', 5}}, rows);
  bytes[28] = 1;  // a production index
  test::WriteFileBytes(table, bytes);
  test::WriteFileBytes(dir.file("fox.mdx"), test::BuildMdx("FOX", {code, num}));

  // We read it whole and find the index sound.
  test::ToolRun run = test::RunTool({"dump", table, "--format", "json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto dumped = nlohmann::json::parse(run.out);
  ASSERT_EQ(dumped.size(), static_cast<size_t>(records));
  for (int n : {0, 1, 150, records - 1}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(dumped[n]["TEXT"], texts[n]);
    EXPECT_EQ(dumped[n]["NOTES"], memos[n]);
    EXPECT_EQ(dumped[n]["NUM"], n * 3);
  }
  run = test::RunTool({"check", table});
  EXPECT_EQ(run.status, 0) << run.out << run.err;

  // Our appends go past their memos, keep the header's next free block, and keep the index.
  for (int n = 0; n < 80; ++n) {
    run = test::RunTool({"append", table, "code=B" + std::to_string(100 + n), "text=" + std::string(300, 'z'),
                         "notes=ours " + std::to_string(n), "num=" + std::to_string(n)});
    ASSERT_EQ(run.status, 0) << run.err;
    memos.push_back("ours " + std::to_string(n));
    texts.push_back(std::string(300, 'z'));
  }
  run = test::RunTool({"check", table});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const test::Bytes fpt = test::ReadFileBytes(dir.file("fox.fpt"));
  const uint32_t next = static_cast<uint32_t>(fpt[0]) << 24 | fpt[1] << 16 | fpt[2] << 8 | fpt[3];
  EXPECT_EQ(next, (fpt.size() + kFoxBlock - 1) / kFoxBlock);

  // And the other programs read all of it.
  if (test::Installed(test::Reader::kDbfread)) {
    const test::MemosRead read = test::ReadMemos(test::Reader::kDbfread, table, "NOTES");
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.memos, memos);
    // That reader also knows the long C field's form.
    EXPECT_EQ(test::ReadMemos(test::Reader::kDbfread, table, "TEXT").memos, texts);
  }
  if (test::Installed(test::Reader::kPerlXBase)) {
    for (const char* tag : {"CODE", "NUM"}) {
      SCOPED_TRACE(tag);
      const test::TagWalk walk = test::WalkTagWithXBase(dir.file("fox.mdx"), tag);
      EXPECT_EQ(walk.error, "");
      EXPECT_EQ(walk.records.size(), static_cast<size_t>(records + 80));
    }
  }
}

}  // namespace
}  // namespace sorvel
