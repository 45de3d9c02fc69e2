// independent_readers: other dBase software, as Debian installs it, reading and writing the files
// we write: Python's dbfread and dbf modules and Perl's XBase (whose index reader is the one
// behind index_dump). A reader that is not installed is reported absent and its tests skip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sorvel::test {

enum class Reader { kDbfread, kPythonDbf, kPerlXBase };

const char* ReaderName(Reader reader);
bool Installed(Reader reader);

// The output of a command run through the shell; its arguments must need no quoting.
struct CommandRun {
  int status = -1;
  std::string out;
};
CommandRun RunCommand(const std::string& command);

// The memo of every record of `table` in `field` as the reader sees it, its bytes as they are in
// the file (empty for no memo). `error` tells why there is nothing.
struct MemosRead {
  std::vector<std::string> memos;
  std::string error;
};
MemosRead ReadMemos(Reader reader, const std::string& table, const std::string& field);

// The other program appends one record of two fields, a text and a memo, with its own writer.
bool AppendTextAndMemo(Reader writer, const std::string& table, const std::string& text,
                       const std::string& memo);

// A tag of an index file walked by Perl's XBase: each entry's key bytes and record number, in its
// order. `error` holds what the reader said when it failed.
struct TagWalk {
  std::vector<std::string> keys;
  std::vector<uint32_t> records;
  std::string error;
};
TagWalk WalkTagWithXBase(const std::string& index_file, const std::string& tag);

}  // namespace sorvel::test
