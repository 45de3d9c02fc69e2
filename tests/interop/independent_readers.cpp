// independent_readers: each reader's few lines of script, and the hex lines they print.
#include "independent_readers.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

namespace sorvel::test {
namespace {

// The commands are kept as shell text that ends where the arguments go, so callers append them
// after a space. A null append marks a reader that is used only for reading. The "x" before the
// hex lets ReadMemos tell a memo from an error message.
struct ReaderScripts {
  Reader reader;
  const char* name;
  const char* presence;  // a command that succeeds when the reader is installed
  const char* memos;     // prints "-" or "x" and the memo's bytes in hex, a line per record
  const char* append;    // appends (text, memo) to the table
};

// Scripts take the file and the field as arguments; they hold no single quotes.
const ReaderScripts kReaders[] = {
    {Reader::kDbfread, "python3-dbfread", "/usr/bin/python3 -c 'import dbfread'",
     "/usr/bin/python3 -c '\n"
     "import sys, dbfread\n"
     "for r in dbfread.DBF(sys.argv[1], encoding=\"latin-1\"):\n"
     "  m = r[sys.argv[2]]\n"
     "  print(\"x\" + m.encode(\"latin-1\").hex() if m else \"-\")'",
     nullptr},
    {Reader::kPythonDbf, "python3-dbf", "/usr/bin/python3 -c 'import dbf'",
     "/usr/bin/python3 -c '\n"
     "import sys, dbf\n"
     "t = dbf.Table(sys.argv[1], codepage=\"cp1252\")\n"
     "t.open()\n"
     "for r in t:\n"
     "  m = r[sys.argv[2].lower()]\n"
     "  print(\"x\" + m.encode(\"cp1252\").hex() if m else \"-\")\n"
     "t.close()'",
     "/usr/bin/python3 -c '\n"
     "import sys, dbf\n"
     "t = dbf.Table(sys.argv[1], codepage=\"cp1252\")\n"
     "t.open(dbf.READ_WRITE)\n"
     "t.append((sys.argv[2], bytes.fromhex(sys.argv[3]).decode(\"cp1252\")))\n"
     "t.close()'"},
    {Reader::kPerlXBase, "libdbd-xbase-perl", "perl -MXBase -e 1",
     "perl -MXBase -e '\n"
     "binmode STDOUT;\n"
     "my $t = XBase->new($ARGV[0]) or die XBase->errstr;\n"
     "my $n = $t->field_name_to_num(uc $ARGV[1]);\n"
     "for my $i (0 .. $t->last_record) {\n"
     "  my @r = $t->get_record($i);\n"
     "  my $m = $r[$n + 1];\n"
     "  print defined $m && length $m ? \"x\" . unpack(\"H*\", $m) . \"\\n\" : \"-\\n\";\n"
     "}'",
     "perl -MXBase -e '\n"
     "my $t = XBase->new($ARGV[0]) or die XBase->errstr;\n"
     "$t->set_record($t->last_record + 1, $ARGV[1], pack(\"H*\", $ARGV[2])) or die $t->errstr;\n"
     "$t->close;'"},
};

const ReaderScripts& ScriptsOf(Reader reader) {
  for (const ReaderScripts& scripts : kReaders) {
    if (scripts.reader == reader) return scripts;
  }
  // Reached only for a reader without a row; the function returns a reference, so it needs some
  // row to give.
  return kReaders[0];
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  // The unsigned type matters: 0xE9 gives the digits 14 and 9, "e9", while a negative char would
  // index outside the table.
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

std::string Unhex(const std::string& hex) {
  std::string bytes;
  // Takes two digits at a time and drops an odd last one. Writing i + 1 < size rather than
  // subtracting from the size keeps an empty string from wrapping around. std::stoi throws if a
  // pair doesn't start with a hex digit.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Only text ended by a newline counts as a line, so an unfinished last piece is left out; empty
  // lines are kept.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

}  // namespace

const char* ReaderName(Reader reader) { return ScriptsOf(reader).name; }

bool Installed(Reader reader) {
  // The shell's own failure status for a missing interpreter also counts as not installed, and its
  // message is discarded.
  return RunCommand(std::string(ScriptsOf(reader).presence) + " 2>/dev/null").status == 0;
}

// Runs the command through the shell and collects its standard output only; callers that want the
// error text add 2>&1 themselves. If the pipe can't be opened, the result keeps its default
// values.
CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return run;
  char buffer[65536];
  // Reads to the end before pclose, as a child with more to write could otherwise not finish
  // normally. Appending by count keeps zero bytes.
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;) run.out.append(buffer, got);
  const int status = pclose(out);
  // A command killed by a signal has no exit code and reports -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

MemosRead ReadMemos(Reader reader, const std::string& table, const std::string& field) {
  MemosRead read;
  // Error text is merged into the output, and whatever isn't a memo line below ends up in
  // read.error. Table and field are passed unquoted, so they must be single shell words.
  const CommandRun run = RunCommand(std::string(ScriptsOf(reader).memos) + " " + table + " " + field + " 2>&1");
  for (const std::string& line : Lines(run.out)) {
    if (line == "-") {
      // An empty memo still adds an entry, so that positions in read.memos match the order of the
      // records.
      read.memos.emplace_back();
    } else if (!line.empty() && line[0] == 'x') {
      read.memos.push_back(Unhex(line.substr(1)));
    } else {
      read.error += line + "\n";
    }
  }
  // Covers a reader that fails without printing a complete line.
  if (run.status != 0 && read.error.empty()) read.error = "exit status " + std::to_string(run.status);
  return read;
}

bool AppendTextAndMemo(Reader writer, const std::string& table, const std::string& text,
                       const std::string& memo) {
  const char* script = ScriptsOf(writer).append;
  // The memo travels as hex, so spaces, quotes and line breaks in it survive the shell; the text
  // goes as it is and must be a single word. A reader without an append script gives false before
  // anything is run.
  return script && RunCommand(std::string(script) + " " + table + " " + text + " " + Hex(memo)).status == 0;
}

TagWalk WalkTagWithXBase(const std::string& index_file, const std::string& tag) {
  // The same walk as index_dump's, printing the key in hex so that binary keys keep to a line.
  const std::string script =
      "perl -MXBase::Index -e '\n"
      "binmode STDOUT;\n"
      "my $i = XBase::Index->new($ARGV[0], tag => $ARGV[1]) or die XBase::Index->errstr;\n"
      "$i->prepare_select or die $i->errstr;\n"
      "while (my @d = $i->fetch) { print unpack(\"H*\", $d[0]), \" \", $d[1], \"\\n\"; }\n"
      "die $i->errstr if $i->errstr;'";
  TagWalk walk;
  // The time limit ends a walk that would go round in a damaged tree; timeout then exits with 124,
  // which is added to walk.error.
  const CommandRun run = RunCommand("timeout 120 " + script + " " + index_file + " " + tag + " 2>&1");
  for (const std::string& line : Lines(run.out)) {
    const size_t space = line.find(' ');
    // A good line is a hex key, a space and decimal digits: "4142 7" gives the key "AB" and record
    // 7. A message such as "no such tag" has letters after its first space and goes to the errors.
    if (space == std::string::npos || line.find_first_not_of("0123456789", space + 1) != std::string::npos) {
      walk.error += line + "\n";
      continue;
    }
    walk.keys.push_back(Unhex(line.substr(0, space)));
    // Keys and records grow together, so the same index in both belongs to one entry. Entries read
    // before a failure stay in the result, so callers should look at error first.
    walk.records.push_back(static_cast<uint32_t>(std::stoul(line.substr(space + 1))));
  }
  if (run.status != 0) walk.error += "exit status " + std::to_string(run.status);
  return walk;
}

}  // namespace sorvel::test
