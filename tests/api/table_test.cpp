// The C++ interface on real tables: values in and out as C++ types (checked on disk by the tool),
// failures as sorvel::Error, orders and searches, locks against another program, packing.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

#include "api/table.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

using namespace std::chrono_literals;
using test::RunTool;
using test::TempDir;

// Drives the table interface end to end: each test builds its tables in a temporary directory,
// writes and reads them through Table, Record and Cursor, and in many cases has the command-line
// tool look at the same files as a second program. The sharing mode decides what may happen
// together: an exclusive table can be indexed and packed but shuts the tool out, so those tests
// close it, often by leaving an inner scope, before the tool reads or checks it. Failures are
// caught as Error values and compared by code and, where it matters, by text.
const std::vector<FieldInfo> kFilmFields = {
    {"TITLE", 'C', 20, 0}, {"YEAR", 'N', 4, 0}, {"PRICE", 'N', 8, 2},   {"BIG", 'N', 20, 0},
    {"COLOR", 'L', 1, 0},  {"PREMIERE", 'D', 8, 0}, {"PLOT", 'M', 10, 0},
};

// Exclusive unless the caller says otherwise, because build_index and pack fail with code 5 on a
// shared table. Passing {} makes a shared one.
Table Films(const TempDir& dir, OpenOptions options = {.exclusive = true}) {
  return Table::create(dir.file("films.dbf"), kFilmFields, options);
}

// Reads the table through the tool, in a process of its own, so an exclusive Table on the same
// file has to be closed first. The status is checked with EXPECT because ASSERT cannot be used in
// a function that returns a value.
nlohmann::json Dump(const std::string& table) {
  const test::ToolRun run = RunTool({"dump", table, "--format", "json"});
  EXPECT_EQ(run.status, 0) << run.err;
  return nlohmann::json::parse(run.out);
}

// Runs the body and hands back the Error it threw, so that code and text can be checked as values.
// Other exception types pass through to the test framework. When nothing is thrown the test is
// marked failed, and the Error with code 0 lets the caller's checks go on.
template <class Body>
Error ErrorOf(Body body) {
  try {
    body();
  } catch (const Error& error) {
    return error;
  }
  ADD_FAILURE() << "no Error was thrown";
  return Error(0, "");
}

TEST(Table, ValuesGoInAndComeOutAsTheyWereGiven) {
  TempDir dir;
  {
    Table films = Films(dir);
    const uint32_t recno = films.append({{"TITLE", "MÜLLER & Söhne"},
                                         {"YEAR", 1984},
                                         {"PRICE", Decimal::parse("12.50")},
                                         {"BIG", Decimal::parse("12345678901234567")},
                                         {"COLOR", true},
                                         {"PREMIERE", 1984y / 9 / 19},
                                         {"PLOT", "Salieri tells the story.\r\nÜber alles."}});
    EXPECT_EQ(recno, 1u);
    films.append({{"TITLE", "Blank"}});
    const Record first = films[1];
    EXPECT_EQ(first.get<std::string>("title"), "MÜLLER & Söhne");
    // Fields are numbered from 1, so 2 is YEAR; names are found whatever their case, as "title"
    // above shows.
    EXPECT_EQ(first.get<int64_t>(2), 1984);
    EXPECT_EQ(first.get<Decimal>("PRICE").str(), "12.50");
    EXPECT_EQ(first.get<Decimal>("BIG").str(), "12345678901234567");
    EXPECT_TRUE(first.get<bool>("COLOR"));
    EXPECT_EQ(first.get<Date>("PREMIERE"), 1984y / 9 / 19);
    EXPECT_EQ(first.get<std::string>("PLOT"), "Salieri tells the story.\r\nÜber alles.");
    const Record blank = films[2];
    EXPECT_EQ(blank.get<std::optional<Date>>("PREMIERE"), std::nullopt);
    EXPECT_EQ(blank.get<std::optional<std::string>>("PLOT"), std::nullopt);
    EXPECT_EQ(blank.value("PLOT"), Value());
    // A plain Date has no way to say blank, so asking for one is an error; the optional type above
    // is how a blank date is read.
    EXPECT_EQ(ErrorOf([&] { blank.get<Date>("PREMIERE"); }).code(), 220);
  }
  // Another reader of the files sees the same values.
  const nlohmann::json records = Dump(dir.file("films.dbf"));
  // ASSERT stops the test here on a wrong count, before records[0] and records[1] are used.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["TITLE"], "MÜLLER & Söhne");
  EXPECT_EQ(records[0]["PRICE"], 12.5);
  EXPECT_EQ(records[0]["BIG"], 12345678901234567);
  EXPECT_EQ(records[0]["PREMIERE"], "1984-09-19");
  EXPECT_EQ(records[0]["PLOT"], "Salieri tells the story.\r\nÜber alles.");
  EXPECT_EQ(records[1]["PREMIERE"], nullptr);
}

TEST(Table, UpdatesKeepTheFieldsNotGivenAndMemoBytesStayBytes) {
  TempDir dir;
  Table films = Films(dir);
  films.append({{"TITLE", "Amadeus"}, {"YEAR", 1984}, {"PRICE", 9.99}});
  // The zero byte would end a C string and 0xFF is never valid in UTF-8, so getting the same bytes
  // back shows that the memo was neither cut short nor altered as text.
  const Bytes bytes = {0x00, 0xFF, 0x81, 0x1A, 0x0D, 0x0A};
  // TITLE and PRICE are left out on purpose: the checks below expect them as the append stored
  // them.
  films.update(1, {{"YEAR", Decimal(1985)}, {"PLOT", bytes}, {"PREMIERE", "1985-01-02"}});
  const Record film = films.read(1);
  EXPECT_EQ(film.get<std::string>("TITLE"), "Amadeus");
  EXPECT_EQ(film.get<int64_t>("YEAR"), 1985);
  EXPECT_EQ(film.get<Decimal>("PRICE").str(), "9.99");
  EXPECT_EQ(film.get<Bytes>("PLOT"), bytes);
  EXPECT_EQ(films.memo_bytes(1, "PLOT"), bytes);
  EXPECT_EQ(film.get<Date>("PREMIERE"), 1985y / 1 / 2);
  // Removing only marks the record: it can still be read under its number, and recall takes the
  // mark off again.
  films.remove(1);
  EXPECT_TRUE(films[1].deleted());
  films.recall(1);
  EXPECT_FALSE(films[1].deleted());
  // Blank text, dates and memos are stored as such.
  films.update(1, {{"TITLE", Value()}, {"PREMIERE", std::nullopt}, {"PLOT", Value()}});
  // A blank character field reads back as empty text, whereas a blank date or memo reads back as
  // no value.
  EXPECT_EQ(films[1].get<std::string>("TITLE"), "");
  EXPECT_EQ(films[1].get<std::optional<Date>>("PREMIERE"), std::nullopt);
  EXPECT_EQ(films[1].value("PLOT"), Value());
}

TEST(Table, RefusesWhatDoesNotFitBeforeWritingAnything) {
  TempDir dir;
  Table films = Films(dir);
  // Record 1 has to exist, or the updates below would fail on the record number (212) before
  // showing anything about the values.
  films.append({{"TITLE", "Amadeus"}});
  // Each set of values goes through both append and update. The code is compared for both, the
  // text only for the append.
  struct Case { const char* what; Assignments values; int code; const char* text; };
  const Case cases[] = {
      {"no such field", {{"RATING", 5}}, 220, "No field \"RATING\""},
      {"no such field number", {{8, 5}}, 220, "No field number 8"},
      {"text too long", {{"TITLE", std::string(21, 'x')}}, 220, "Text too long (21 characters) for TITLE (C 20)"},
      {"not in the code page", {{"TITLE", "Ωmega"}}, 220, "code page cannot hold"},
      {"not UTF-8", {{"TITLE", "\xff"}}, 220, "code page cannot hold"},
      {"number too wide", {{"YEAR", 12345}}, 220, "Number too wide: 12345 for YEAR (N 4,0)"},
      {"text for a number", {{"YEAR", "soon"}}, 220, "Not a decimal number: \"soon\""},
      {"number for a logical", {{"COLOR", 1}}, 220, "Not true or false for COLOR (L 1)"},
      {"no such date", {{"PREMIERE", 1984y / 2 / 30}}, 220, "Not a date the table can hold"},
      {"a date as other text", {{"PREMIERE", "19.9.1984"}}, 220, "Not a date (YYYY-MM-DD)"},
      {"a logical for a memo", {{"PLOT", true}}, 220, "A memo holds text or bytes"},
      {"a blank number", {{"YEAR", std::nullopt}}, 220, "A number cannot be stored blank (store 0) for YEAR"},
      {"a blank logical", {{"COLOR", Value()}}, 220, "A logical cannot be stored blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Error append = ErrorOf([&] { films.append(c.values); });
    EXPECT_EQ(append.code(), c.code);
    EXPECT_NE(std::string(append.what()).find(c.text), std::string::npos) << append.what();
    const Error update = ErrorOf([&] { films.update(1, c.values); });
    EXPECT_EQ(update.code(), c.code);
  }
  // Still one record: a refused append must not leave a blank record behind, nor a refused update
  // a changed title.
  EXPECT_EQ(films.size(), 1u);
  EXPECT_EQ(films[1].get<std::string>("TITLE"), "Amadeus");
  EXPECT_EQ(ErrorOf([&] { films.read(2); }).code(), 212);
  // Record numbers start at 1. The value itself is valid, so the 212 can only come from the
  // number.
  EXPECT_EQ(ErrorOf([&] { films.update(0, {{"YEAR", 1}}); }).code(), 212);
}

TEST(Table, FailuresAreErrorsWithTheEnginesCodeAndTextNeverAHalt) {
  TempDir dir;
  const Error missing = ErrorOf([&] { Table(dir.file("none.dbf")); });
  EXPECT_EQ(missing.code(), 2);
  EXPECT_NE(std::string(missing.what()).find("none.dbf"), std::string::npos) << missing.what();
  // Ten bytes are fewer than the 32 that a dBase file header begins with.
  test::WriteFileBytes(dir.file("junk.dbf"), test::Bytes(10, 0x41));
  EXPECT_EQ(ErrorOf([&] { Table(dir.file("junk.dbf")); }).code(), 210);
  EXPECT_EQ(ErrorOf([&] { Table(dir.file("a ALIAS b.dbf")); }).code(), 220);
  // The temporary Table is gone at the end of this statement, which leaves a closed, empty
  // films.dbf for the lines below.
  Films(dir, {});
  EXPECT_EQ(ErrorOf([&] { Films(dir); }).code(), 5);  // create never overwrites
  Table reader(dir.file("films.dbf"), {.read_only = true});
  EXPECT_EQ(ErrorOf([&] { reader.append({{"TITLE", "x"}}); }).code(), 5);
  EXPECT_EQ(ErrorOf([&] { reader.order("TITLE"); }).code(), 220);
  // The engine is usable afterwards: every failure left through an exception.
  Table writer(dir.file("films.dbf"));
  // Record number 1 also shows that the append refused by the read-only table added nothing.
  EXPECT_EQ(writer.append({{"TITLE", "After"}}), 1u);
}

TEST(Table, WalksNaturalAndTagOrderAndSeeksUtf8Keys) {
  TempDir dir;
  Table films = Films(dir);
  for (const char* title : {"Zelig", "Müller", "Amadeus", "Mulan", "Brazil"}) {
    films.append({{"TITLE", title}});
  }
  // The condition keeps titles of six characters or more: Zelig and Mulan have five and stay out
  // of LONG, while Müller counts as six although its UTF-8 form takes seven bytes.
  films.build_index({{.name = "TITLE", .key = "UPPER(TITLE)"},
                     {.name = "LONG", .key = "TITLE", .condition = "LEN(TRIM(TITLE)) > 5"}});
  // Generic, so that a table, an order and the result of a seek can all be walked by the same
  // loop.
  auto titles = [](auto&& range) {
    std::vector<std::string> seen;
    for (const Record& film : range) seen.push_back(film.get<std::string>("TITLE"));
    return seen;
  };
  EXPECT_EQ(titles(films), (std::vector<std::string>{"Zelig", "Müller", "Amadeus", "Mulan", "Brazil"}));
  EXPECT_EQ(titles(films.order("title")),
            (std::vector<std::string>{"Amadeus", "Brazil", "Mulan", "Müller", "Zelig"}));
  EXPECT_EQ(titles(films.order("LONG")), (std::vector<std::string>{"Amadeus", "Brazil", "Müller"}));
  // Seek sets the starting point and does not filter: the walk begins at the first key starting
  // with MU and runs to the end of the tag, Zelig included.
  EXPECT_EQ(titles(films.order("TITLE").seek("MU")), (std::vector<std::string>{"Mulan", "Müller", "Zelig"}));
  ASSERT_TRUE(films.order("TITLE").find("MÜLLER"));
  EXPECT_EQ(films.order("TITLE").find("MÜLLER")->recno(), 2u);
  EXPECT_FALSE(films.order("TITLE").find("MULLER"));
  // No key starts with NOTHING, and seek then gives the end, not the next greater key, which would
  // be ZELIG.
  EXPECT_TRUE(films.order("TITLE").seek("NOTHING").at_end());
  EXPECT_EQ(ErrorOf([&] { films.natural().seek("A"); }).code(), 1103);
  EXPECT_EQ(ErrorOf([&] { films.order("NONE"); }).code(), 220);
  // Two cursors of one table in different orders do not disturb each other.
  Cursor by_title = films.order("TITLE").begin();
  Cursor natural = films.begin();
  // The moves are interleaved so that a position shared by the two cursors would show: by title
  // the second film is Brazil, by record number it is Müller.
  ++by_title;
  ++natural;
  EXPECT_EQ(by_title->get<std::string>("TITLE"), "Brazil");
  EXPECT_EQ(natural->get<std::string>("TITLE"), "Müller");
  ++by_title;
  EXPECT_EQ(by_title->get<std::string>("TITLE"), "Mulan");
  // Writes keep the tags.
  films.append({{"TITLE", "Alien"}});
  // Changes Zelig, the last key, so its entry has to move from the end of the tag to a place
  // between Amadeus and Brazil.
  films.update(1, {{"TITLE", "Annie Hall"}});
  EXPECT_EQ(titles(films.order("TITLE")),
            (std::vector<std::string>{"Alien", "Amadeus", "Annie Hall", "Brazil", "Mulan", "Müller"}));
  // Another program's exclusive use is a lock conflict like any other, once the wait is over.
  EXPECT_EQ(RunTool({"dump", dir.file("films.dbf"), "--wait", "0"}).status, 4) << "the table is open exclusively";
}

TEST(Table, TagsAreListedAndTheProductionIndexOpensWithTheTable) {
  TempDir dir;
  {
    Table films = Films(dir);
    films.append({{"TITLE", "Brazil"}});
    films.append({{"TITLE", "Amadeus"}});
    films.build_index({{.name = "TITLE", .key = "UPPER(TITLE)", .descending = true}});
  }
  // Opened again without naming an index: the tags listed below come from the production index
  // found with the table.
  Table films(dir.file("films.dbf"));
  const std::vector<TagInfo> tags = films.tags();
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].name, "TITLE");
  EXPECT_EQ(tags[0].key, "UPPER(TITLE)");
  EXPECT_TRUE(tags[0].descending);
  EXPECT_EQ(films.order("TITLE").begin()->get<std::string>("TITLE"), "Brazil");
  films.append({{"TITLE", "Casablanca"}});
  // In the descending tag the new title sorts before Brazil, so record 3 comes first only if the
  // append also updated the index.
  EXPECT_EQ(films.order("TITLE").begin()->recno(), 3u);
  EXPECT_EQ(RunTool({"check", dir.file("films.dbf")}).status, 0);
  EXPECT_EQ(ErrorOf([&] { films.build_index({}); }).code(), 5) << "shared tables are not reindexed";
}

TEST(Table, LocksWaitForAnotherProgramUpToTheTimeoutAndAreHeldByTheGuard) {
  TempDir dir;
  // Made and filled through a temporary, so the table is closed again before it is opened with a
  // lock timeout.
  Films(dir, {}).append({{"TITLE", "Amadeus"}});
  const std::string path = dir.file("films.dbf");
  Table films(path, {.lock_timeout = 300ms});
  {
    LockGuard guard = films.lock(1);
    EXPECT_EQ(RunTool({"lock", path, "1", "--hold", "0"}).status, 4) << "held by the guard";
    films.update(1, {{"YEAR", 1984}});  // under the guard's lock, which stays
    EXPECT_EQ(RunTool({"replace", path, "1", "YEAR=1"}).status, 4);
  }
  EXPECT_EQ(RunTool({"lock", path, "1", "--hold", "0"}).status, 0) << "released with the guard";

  // Another program holds the record for a second: the update waits for it.
  std::thread other([&] { RunTool({"lock", path, "1", "--hold", "1"}); });
  // Gives the tool time to start and take its lock. The update then waits 300 ms and gives up at
  // about 0.7 s, before the one-second hold ends; a longer pause here or a longer timeout would
  // let it succeed.
  std::this_thread::sleep_for(400ms);
  const Error timed_out = ErrorOf([&] { films.update(1, {{"YEAR", 1}}); });
  EXPECT_EQ(timed_out.code(), 33);
  EXPECT_NE(std::string(timed_out.what()).find("Lock failed [record 1 of "), std::string::npos);
  other.join();
  // Five seconds outlast the half-second hold, so the same kind of update now waits and succeeds.
  Table patient(path, {.lock_timeout = 5s});
  std::thread again([&] { RunTool({"lock", path, "1", "--hold", "0.5"}); });
  std::this_thread::sleep_for(200ms);
  patient.update(1, {{"YEAR", 1999}});
  again.join();
  EXPECT_EQ(Dump(path)[0]["YEAR"], 1999);
}

TEST(Table, PackRemovesDeletedRecordsAndKeepsMemosAndTags) {
  TempDir dir;
  Table films = Films(dir);
  for (const char* title : {"Zelig", "Gone", "Amadeus", "Also gone", "Brazil"}) {
    films.append({{"TITLE", title}, {"PLOT", std::string("Plot of ") + title}});
  }
  films.build_index({{.name = "TITLE", .key = "UPPER(TITLE)"}});
  films.remove(2);
  films.remove(4);
  // Packing closes the gaps and renumbers: Zelig stays record 1, Amadeus moves from 3 to 2 and
  // Brazil from 5 to 3.
  films.pack();
  EXPECT_EQ(films.size(), 3u);
  std::vector<std::string> seen;
  for (const Record& film : films.order("TITLE")) {
    // Title and plot are joined to show that each record still finds its own memo after the move.
    seen.push_back(film.get<std::string>("TITLE") + ": " + film.get<std::string>("PLOT"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Amadeus: Plot of Amadeus", "Brazil: Plot of Brazil",
                                            "Zelig: Plot of Zelig"}));
  EXPECT_FALSE(std::filesystem::exists(dir.file("films.dbf.packing")));
  // The exclusive table has to be closed before it can be opened again below.
  films.close();
  {
    // Opened without its index, the table still gets its index rebuilt.
    Table unindexed(dir.file("films.dbf"), {.exclusive = true, .production_index = false});
    unindexed.remove(1);
    unindexed.pack();
    EXPECT_EQ(unindexed.size(), 2u);
  }
  EXPECT_EQ(RunTool({"check", dir.file("films.dbf")}).status, 0);
  Table shared(dir.file("films.dbf"));
  EXPECT_EQ(ErrorOf([&] { shared.pack(); }).code(), 5);
}

TEST(Table, CallsFromManyThreadsRunOneAtATime) {
  TempDir dir;
  constexpr int kThreads = 4, kAppends = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing t; the rest may be
    // captured by reference since the threads are joined before the test returns.
    threads.emplace_back([&, t] {
      Table table = Table::create(dir.file("t" + std::to_string(t) + ".dbf"), {{"N", 'N', 6, 0}});
      for (int n = 1; n <= kAppends; ++n) table.append({{"N", n}});
      int64_t sum = 0;
      for (const Record& record : table) sum += record.get<int64_t>("N");
      // The numbers 1 to 50 add up to 1275; a lost or doubled append, or a record read from
      // another thread's table, would change the sum.
      EXPECT_EQ(sum, kAppends * (kAppends + 1) / 2);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Dump(dir.file("t3.dbf")).size(), static_cast<size_t>(kAppends));
}

}  // namespace
}  // namespace sorvel
