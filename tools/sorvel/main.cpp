// sorvel: a dBase table tool for people and scripts, built on the engine.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dates/date_settings.h"
#include "engine/code_pages.h"
#include "engine/dbf4.h"
#include "engine/file_io.h"
#include "engine/lifecycle.h"
#include "engine/svdbflow.h"
#include "engine/svcommon.h"
#include "index/semaphore.h"
#include "tools/sorvel/commands.h"
#include "tools/sorvel/sql_commands.h"
#include "tools/sorvel/table_access.h"

namespace {

// CLI11's get_subcommand throws OptionNotFound for a name that was never registered, so an unknown
// word becomes false here instead of ending the program. The answer is only right once every
// subcommand has been added, which is why main asks just before it parses.
bool IsCommand(const CLI::App& app, const std::string& name) {
  try {
    return app.get_subcommand(name) != nullptr;
  } catch (const CLI::OptionNotFound&) {
    return false;
  }
}

}  // namespace

// Everything up to the parse only registers commands and options. The chosen command's callback
// runs inside app.parse, reads the variables below by reference and leaves its result in `status`.
// Those variables must therefore be declared in main itself, not in a narrower block, and must
// outlive the parse.
int main(int argc, char** argv) {
  using namespace sorvel;
  StartSorvel();
  // One date form for every command, YYYY.MM.DD with the century: the keys that index builds,
  // find looks for, check verifies and the edits maintain all come out the same.
  date_settings.DateFormatCode = 1;
  date_settings.CenturyOn = true;
  // Every command counts the whole records the file holds, as programs that share a table do; a
  // header left behind by a killed writer does not hide or invent records.
  dbf_open_settings.compute_record_count = true;
  // The tool reports engine failures itself: as text on standard error and exit status 3.
  SetRaiseErrors(true);

  CLI::App app{"sorvel: reads and writes dBase tables"};
  // Exactly one command per run. Several commands can therefore share variables such as `table`
  // and `edit_record`, since only one callback fills and uses them.
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("sorvel ") + SORVEL_VERSION);
  // Options every command takes, before or after its own arguments.
  app.fallthrough();
  // One wait for every hold another program has: record and append locks, its exclusive use of
  // the table (tool_settings), and its reading of the index that a write waits out (the
  // semaphore counts whole seconds, and 0 would wait without limit).
  auto wait_for_readers = [](double seconds) {
    // Rounded up to whole seconds and never below 1: 0.2 gives 1, 2.3 gives 3, and the "try once"
    // value 0 gives 1, because a plain 0 would turn into an endless wait.
    semaphore_settings.SemaphoreTimeout = static_cast<uint32_t>(std::max(1.0, std::ceil(seconds)));
  };
  // Sets the semaphore's wait from the default as well, because the `each` hook below runs only
  // when --wait is given.
  wait_for_readers(tool::tool_settings.wait_seconds);
  app.add_option("--wait", tool::tool_settings.wait_seconds,
                 "seconds to wait for a lock, a table or an index another program holds (default 10; 0: try once)")
      ->check(CLI::NonNegativeNumber)
      ->each([&](const std::string& text) { wait_for_readers(std::atof(text.c_str())); });
  // The flag is stored straight in the shared settings, and Progress reads it when it is
  // constructed. Commands run after parsing, so the flag also counts when it follows the command's
  // name.
  app.add_flag("--quiet", tool::tool_settings.quiet, "no progress on standard error");
  app.add_flag("--sync", file_settings.synchronous_writes,
               "every write of table, memo and index on disk before the command goes on");
  app.add_option("--semaphore-dir", semaphore_settings.SemaphoreDir,
                 "the folder of the index semaphore files (default: beside each table)");
  // Shared by every command that takes a TABLE, and read again after a failure to name the table
  // in the messages at the end. The sql command keeps its tables in a list of its own and leaves
  // this empty.
  std::string table;
  int status = tool::kExitOk;

  auto* create = app.add_subcommand("create", "create an empty table from field definitions");
  std::vector<std::string> definitions;
  bool code_page_file = false;
  create->add_option("TABLE", table, "table file")->required();
  create->add_option("FIELDDEF", definitions, "definitions such as \"title, C, 20, 0\"")
      ->required();
  create->add_flag("--cpg", code_page_file, "also name the character set in a .cpg file");
  bool force = false;
  create->add_flag("--force", force, "replace a table that exists");
  // The lambda is only stored here. It runs after all words have been read, so it sees the final
  // values whatever order the options came in.
  create->callback([&] { status = tool::CreateCommand(table, definitions, code_page_file, force); });

  auto* info = app.add_subcommand("info", "header kind, counts, lengths, date and fields");
  bool json = false;
  info->add_option("TABLE", table, "table file")->required();
  info->add_flag("--json", json, "machine output");
  info->callback([&] { status = tool::InfoCommand(table, json); });

  auto* dump = app.add_subcommand("dump", "the records of a table");
  bool raw = false;
  // One set of listing options for both dump and count. The loop below adds --hide-deleted,
  // --order and --for to each of the two; the format, field, record and limit options are
  // registered on dump alone.
  tool::DumpOptions listing;
  dump->add_option("TABLE", table, "table file")->required();
  dump->add_flag("--raw", raw, "records as stored, with record number and deletion flag");
  dump->add_option("--format", listing.format, "text, csv or json")
      ->check(CLI::IsMember({"text", "csv", "json"}));
  dump->add_option("--fields", listing.fields, "only these fields, in this order (A,B,C)")->delimiter(',');
  dump->add_option("--recno", listing.recno, "only this record")->check(CLI::PositiveNumber);
  dump->add_option("--limit", listing.limit, "at most this many records")->check(CLI::PositiveNumber);
  // DumpRawCommand gets only the table, so the choices collected in `listing` do not reach it when
  // --raw is given.
  dump->callback([&] { status = raw ? tool::DumpRawCommand(table) : tool::DumpCommand(table, listing); });

  auto* count = app.add_subcommand("count", "the number of records, or of those a condition accepts");
  count->add_option("TABLE", table, "table file")->required();
  count->callback([&] { status = tool::CountCommand(table, listing); });
  for (CLI::App* listing_command : {dump, count}) {
    listing_command->add_flag("--hide-deleted", listing.hide_deleted, "leave out deleted records");
    listing_command->add_option("--order", listing.order, "in the order of this tag");
    listing_command->add_option("--for", listing.for_condition, "a dBase condition, such as YEAR > 1950");
  }

  auto* eval = app.add_subcommand("eval", "the value of an expression on a record");
  std::string expression;
  // 0 means that no --recno was given. The positive-number check refuses a typed 0, so the two
  // cases cannot be confused.
  int32_t record_number = 0;
  eval->add_option("TABLE", table, "table file")->required();
  eval->add_option("EXPR", expression, "a dBase expression such as UPPER(TITLE)")->required();
  eval->add_option("--recno", record_number, "the record to evaluate on (default the first)")
      ->check(CLI::PositiveNumber);
  eval->callback([&] { status = tool::EvalCommand(table, expression, record_number); });

  auto* tags = app.add_subcommand("tags", "the tags of the production index, two lines each");
  tags->add_option("TABLE", table, "table file")->required();
  tags->callback([&] { status = tool::TagsCommand(table); });

  auto* find = app.add_subcommand("find", "the record number a tag finds for a key");
  std::string tag, key;
  bool exact = false;
  find->add_option("TABLE", table, "table file")->required();
  find->add_option("TAG", tag, "tag name")->required();
  find->add_option("KEY", key, "the key, or its beginning")->required();
  find->add_flag("--exact", exact, "only whole keys match");
  bool find_all = false;
  find->add_flag("--all", find_all, "every record with the key, one number a line");
  find->callback([&] { status = tool::FindCommand(table, tag, key, exact, find_all); });

  auto* index = app.add_subcommand("index", "build the production index and mark the table as having one");
  std::vector<std::string> tag_lines, added_lines;
  std::string dropped_tag;
  index->add_option("TABLE", table, "table file")->required();
  index->add_option("TAGLINE FORLINE", tag_lines, "pairs: NAME,D,U,KEY (D, U: T or F) and the FOR condition or \"\"");
  // Each --add takes two words, so a tag without a condition still needs an empty "" as its second
  // word; otherwise the parser refuses the option.
  index->add_option("--add", added_lines, "TAGLINE FORLINE: one more tag, the others kept")->expected(2);
  index->add_option("--drop", dropped_tag, "TAG: remove this tag, the others kept");
  index->callback([&] { status = tool::IndexCommand(table, tag_lines, added_lines, dropped_tag); });

  auto* reindex = app.add_subcommand("reindex", "rebuild tags from their stored definitions");
  // Names given here only have to exist in the index: ReindexCommand returns a usage error for one
  // that does not, and otherwise writes the whole index file anew with every stored tag in its old
  // order.
  std::vector<std::string> reindexed;
  reindex->add_option("TABLE", table, "table file")->required();
  reindex->add_option("TAG", reindexed, "tags to rebuild (default all)");
  reindex->callback([&] { status = tool::ReindexCommand(table, reindexed); });

  auto* alter = app.add_subcommand("alter", "copy every record into a changed structure");
  // The order of the switches on the command line does not matter across kinds: NewStructure
  // applies all drops first, then renames, resizes and additions. So --rename A=B goes with a
  // --resize that names B, and dropping A while adding a new A gives a blank field at the end of
  // the record.
  tool::AlterChanges changes;
  alter->add_option("TABLE", table, "table file")->required();
  alter->add_option("--add", changes.added, "a new field: \"name, C, 20, 0\"");
  alter->add_option("--drop", changes.dropped, "a field to remove");
  alter->add_option("--rename", changes.renamed, "OLD=NEW");
  alter->add_option("--resize", changes.resized, "a field's new definition: \"name, N, 8, 2\"");
  alter->callback([&] {
    // The parser cannot tell by itself that one of four options is needed, so the callback checks
    // it before the table is opened. An exception of CLI11's thrown here leaves through app.parse
    // and ends as a usage error, like the parser's own.
    if (changes.added.empty() && changes.dropped.empty() && changes.renamed.empty() && changes.resized.empty()) {
      throw CLI::RequiredError("--add, --drop, --rename or --resize");
    }
    status = tool::AlterCommand(table, changes);
  });

  // Three commands that differ only in name, help text and function, all taking just the table, so
  // one loop can register them.
  struct Rewrite {
    const char* name;
    const char* what;
    int (*command)(const std::string&);
  };
  for (const Rewrite& rewrite : {Rewrite{"pack", "remove the deleted records; memo file and index written anew", tool::PackCommand},
                                 Rewrite{"zap", "remove every record, keep the fields and the tags", tool::ZapCommand},
                                 Rewrite{"repair", "make the header's record count true and rebuild the index", tool::RepairCommand}}) {
    auto* command = app.add_subcommand(rewrite.name, rewrite.what);
    command->add_option("TABLE", table, "table file")->required();
    // `rewrite` is captured by copy because it refers to an element of a temporary list that is
    // gone when the callback runs. A reference would dangle; the other captures belong to main and
    // stay alive.
    command->callback([&, rewrite] { status = rewrite.command(table); });
  }

  auto* check = app.add_subcommand("check", "verify every tag of the production index against the table");
  check->add_option("TABLE", table, "table file")->required();
  check->callback([&] { status = tool::CheckCommand(table); });

  auto* append = app.add_subcommand("append", "one record, under the append lock");
  // Used by append, where the list may be empty, and by replace, where at least one assignment is
  // required.
  std::vector<std::string> assignments;
  append->add_option("TABLE", table, "table file")->required();
  append->add_option("FIELD=VALUE", assignments, "values in the forms dump prints");
  append->callback([&] { status = tool::AppendCommand(table, assignments); });

  auto* import = app.add_subcommand("import", "CSV or JSON records, all or none, under the append lock");
  std::string import_source;
  tool::ImportOptions import_options;
  import->add_option("TABLE", table, "table file")->required();
  import->add_option("FILE", import_source, "CSV whose header row names the fields, or the JSON dump prints; - reads standard input")
      ->required();
  std::string delimiter = ",";
  import->add_option("--delimiter", delimiter, "the character between CSV fields (default ,)");
  import->add_flag("--ignore-unknown", import_options.ignore_unknown, "pass over columns that name no field");
  import->add_flag("--keep-going", import_options.keep_going,
                   "report rows that cannot be stored with their line numbers and go on");
  import->callback([&] {
    // A shell makes a real tab awkward to type, so the two characters backslash and t are accepted
    // for it. The conversion has to come before the length check, which would refuse them as two
    // characters.
    if (delimiter == "\\t") delimiter = "\t";
    // A quote encloses CSV values and a line break ends a row, so neither can separate fields. The
    // length is tested first, so an empty delimiter is refused before its first character is
    // looked at.
    if (delimiter.size() != 1 || delimiter[0] == '"' || delimiter[0] == '\n') {
      throw CLI::ValidationError("--delimiter", "one character other than a quote or a line break");
    }
    import_options.delimiter = delimiter[0];
    status = tool::ImportCommand(table, import_source, import_options);
  });

  // The record number of replace, delete, recall and lock. It stays 0 when lock is used with
  // --append.
  int64_t edit_record = 0;
  auto* replace = app.add_subcommand("replace", "values of one record, under the record lock");
  replace->add_option("TABLE", table, "table file")->required();
  replace->add_option("RECNO", edit_record, "record number")->required();
  replace->add_option("FIELD=VALUE", assignments, "values in the forms dump prints")->required();
  replace->callback([&] { status = tool::ReplaceCommand(table, edit_record, assignments); });

  for (bool deleted : {true, false}) {
    auto* flag = app.add_subcommand(deleted ? "delete" : "recall",
                                    deleted ? "mark a record deleted" : "clear a deletion mark");
    flag->add_option("TABLE", table, "table file")->required();
    flag->add_option("RECNO", edit_record, "record number")->required();
    // `deleted` is copied into each callback, so delete keeps true and recall keeps false after
    // the loop variable is gone.
    flag->callback([&, deleted] { status = tool::DeleteCommand(table, edit_record, deleted); });
  }

  auto* lock = app.add_subcommand("lock", "take a record lock or the append lock and hold it");
  bool append_lock = false;
  double hold_seconds = 0;
  lock->add_option("TABLE", table, "table file")->required();
  auto* lock_record = lock->add_option("RECNO", edit_record, "record number");
  lock->add_flag("--append", append_lock, "the append lock")->excludes(lock_record);
  lock->add_option("--hold", hold_seconds, "seconds to hold the lock")
      ->required()
      ->check(CLI::NonNegativeNumber);
  lock->callback([&] {
    // The exclusion above refuses RECNO together with --append, and this refuses neither, so
    // LockCommand gets exactly one kind of lock. The option's count is asked rather than the
    // number, since 0 could also have been typed.
    if (!append_lock && lock_record->count() == 0) {
      throw CLI::RequiredError("RECNO or --append");
    }
    status = tool::LockCommand(table, edit_record, append_lock, hold_seconds);
  });

  auto* locate = app.add_subcommand("locate", "record numbers where a field holds a value");
  std::string field, value;
  tool::LocateSwitches switches;
  locate->add_option("TABLE", table, "table file")->required();
  locate->add_option("FIELD", field, "field name")->required();
  locate->add_option("VALUE", value, "value as the field stores it")->required();
  locate->add_flag("--nocase", switches.nocase, "ignore case");
  locate->add_flag("--exact", switches.exact, "the whole field, trailing blanks too");
  locate->add_flag("--contained", switches.contained, "the value anywhere in the field");
  // Without this LocateCommand stops after printing the first match. With or without it, a search
  // that matches nothing returns kExitNotFound.
  locate->add_flag("--all", switches.all, "every match, one record number a line");
  locate->callback([&] { status = tool::LocateCommand(table, field, value, switches); });

  auto* sql = app.add_subcommand("sql", "SQL over tables, each under its base name");
  std::vector<std::string> sql_arguments;
  sql->add_option("TABLE... SQL", sql_arguments, "the tables, then the SQL statement")
      ->expected(2, -1)
      ->required();
  std::string sql_format = "text";
  sql->add_option("--format", sql_format, "text, csv or json")
      ->check(CLI::IsMember({"text", "csv", "json"}));
  sql->callback([&] {
    // The last word is the statement and the words before it are tables: A.DBF B.DBF "SELECT ..."
    // leaves two tables. It has to be a copy, because pop_back destroys the string. The minimum of
    // two words guarantees at least one table.
    const std::string statement = sql_arguments.back();
    sql_arguments.pop_back();
    status = tool::SqlCommand(sql_arguments, statement, sql_format);
  });

  // Not named after its command, as the others are, because `export` is a C++ keyword.
  auto* export_table = app.add_subcommand("export", "copy a table, its memos and tags to a database");
  tool::ExportOptions export_options;
  export_table->add_option("TABLE", table, "table file")->required();
  export_table->add_option("--to", export_options.target, "sqlite:FILE.db or postgresql:CONNINFO")
      ->required();
  export_table->add_option("--table", export_options.table_name, "the target table's name");
  export_table->add_flag("--with-deleted", export_options.with_deleted,
                         "deleted records too, with a deleted column");
  export_table->callback([&] {
    // Copied when the command runs and not at registration, when --quiet has not been read yet.
    export_options.quiet = tool::tool_settings.quiet;
    status = tool::ExportCommand(table, export_options);
  });

  // Every command reads and writes text as UTF-8; the table's own page is what it declares, or
  // this choice. A new table is written in the page most other programs assume.
  std::string encoding;
  // Given a filter, get_subcommands goes through the registered commands; without one it lists
  // only those already parsed, none at this point. The loop must stay after the last
  // add_subcommand, or a later command would lack --encoding.
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
    const bool creating = command == create;
    command->add_option("--encoding", encoding,
                        creating ? "character set of the new table (default cp1252)"
                                 : "read and write the table's text in this character set");
    // Runs when the command's own words have been parsed and before its main callback, so the
    // character set is checked and in place before the command opens or creates a table.
    command->parse_complete_callback([&, creating] {
      if (creating && encoding.empty()) encoding = "cp1252";
      if (!encoding.empty() && !CodePageNamed(encoding)) {
        throw CLI::ValidationError("--encoding", "unknown character set \"" + encoding + "\"");
      }
      dbf4_settings.table_encoding = encoding;
    });
  }

  // Catches a mistyped command before the parser does, to answer with the list of commands. A
  // first word that begins with a dash is left to the parser, since options may come before the
  // command.
  if (argc > 1 && argv[1][0] != '-' && !IsCommand(app, argv[1])) {
    std::string names;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
      names += " " + command->get_name();
    }
    std::fprintf(stderr, "sorvel: unknown command %s; the commands are:%s\n", argv[1], names.c_str());
    return tool::kExitUsage;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version also arrive as ParseError, and app.exit prints their text and returns
    // 0. Every other code of CLI11's is folded into kExitUsage, so scripts see only the tool's own
    // statuses.
    return app.exit(e) == 0 ? tool::kExitOk : tool::kExitUsage;
  } catch (const ESorvelError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    // The semaphore's locks and its wait for readers are lock conflicts like any other.
    if (error_state.ErrorCode == tool::kSemaphoreLockFailed) {
      std::fprintf(stderr, "Lock failed [index semaphore of %s]\n", table.c_str());
      return tool::kExitLockFailed;
    }
    if (error_state.ErrorCode == code::kCorruptedIndex) {
      std::fprintf(stderr, "sorvel: the index is damaged; rebuild it with: sorvel reindex %s\n",
                   table.c_str());
    }
    return tool::kExitEngine;
  } catch (const tool::ToolExit& exit) {
    // A command can stop from deep inside by throwing its exit status. It then goes on to the
    // shutdown below, like a command that returned.
    status = exit.status;
  }
  ShutdownSorvel();
  return status;
}
