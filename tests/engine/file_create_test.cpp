// The file layer's creates never follow a link or truncate what is not a regular file of ours.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/file_io.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

using test::Bytes;

// Each create is tried on a symbolic link to a regular file and on a named pipe. Both must be
// refused with code 5 and leave the File closed.
TEST(FileCreate, NoCreateFollowsALinkOrOpensAPipe) {
  test::TempDir dir;
  const std::string target = dir.file("precious");
  test::WriteFileBytes(target, {'k', 'e', 'e', 'p'});
  const std::string link = dir.file("link"), pipe = dir.file("pipe");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  using Create = uint16_t (File::*)(const std::string&, uint8_t);
  for (const Create create : {&File::Create, &File::CreateNew, &File::OpenOrCreate}) {
    for (const std::string& name : {link, pipe}) {
      SCOPED_TRACE(name);
      File file;
      EXPECT_EQ((file.*create)(name, kAccessReadWrite), 5);
      EXPECT_FALSE(file.IsOpen());
    }
  }
  // Unchanged bytes show that no create reached the target through the link; Create in particular
  // would have emptied it.
  EXPECT_EQ(test::ReadFileBytes(target), (Bytes{'k', 'e', 'e', 'p'}));
}

// The steps build on each other: CreateNew makes the file and refuses it the second time,
// OpenOrCreate keeps the three bytes, and Create empties them. Swapping the last two would leave
// nothing to prove about keeping.
TEST(FileCreate, EachCreateKeepsOrEmptiesAsItSays) {
  test::TempDir dir;
  const std::string name = dir.file("f");
  File file;
  EXPECT_EQ(file.CreateNew(name, kAccessReadWrite), 0);
  ASSERT_EQ(file.WriteAt(0, "abc", 3), 0);
  file.Close();
  EXPECT_EQ(file.CreateNew(name, kAccessReadWrite), 5) << "an existing file is not made anew";
  EXPECT_EQ(file.OpenOrCreate(name, kAccessReadWrite), 0);
  file.Close();
  EXPECT_EQ(test::ReadFileBytes(name), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(file.Create(name, kAccessReadWrite), 0);
  file.Close();
  EXPECT_TRUE(test::ReadFileBytes(name).empty());
}

TEST(FileCreate, AUniqueFileIsTheOwnersAndStaysOpen) {
  test::TempDir dir;
  File file;
  std::string name;
  ASSERT_EQ(file.CreateUnique(dir.path().string(), "run.", &name), 0);
  EXPECT_TRUE(file.IsOpen());
  // A find anchored at position 0 is a prefix test: the name must begin with the directory and
  // "run.", whatever follows.
  EXPECT_EQ(name.rfind(dir.file("run."), 0), 0u) << name;
  struct stat info {};
  ASSERT_EQ(stat(name.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Gone by name, the file still serves its holder.
  ASSERT_EQ(unlink(name.c_str()), 0);
  // On POSIX an unlinked file lives on while a descriptor is open. The write and read succeed only
  // if File keeps using that descriptor and does not reopen by name.
  ASSERT_EQ(file.WriteAt(0, "xy", 2), 0);
  char back[2] = {};
  size_t received = 0;
  EXPECT_EQ(file.ReadAt(0, back, 2, &received), 0);
  EXPECT_EQ(std::string(back, 2), "xy");
}

}  // namespace
}  // namespace sorvel
