// The file dataset on real tables: creating a missing table, the sharing settings, the locked
// writes against another program holding the lock, and memo text through blob streams.
#include <gtest/gtest.h>

#include <filesystem>

#include "components/sv_blob_stream.h"
#include "components/usvfds.h"
#include "engine/dbf4.h"
#include "engine/svcommon.h"
#include "engine/child_process.h"
#include "platform/data/DataLink.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/ui/dialogs.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

using test::HoldingChild;
using test::RunTool;
using test::TempDir;

// Runs the file dataset against real files while a second process competes for them. The fixture
// gives every test a fresh directory and a dataset that is named but not yet open; a test either
// lets Open create the table or has the tool make it with two films. Edits pass through the
// dataset's states to Post, where the record lock is taken, and the outcome is read back by the
// tool. A child process holds a lock for as long as its object lives, so resetting that object is
// how a test frees the record.
const std::vector<std::string> kMovieFields = {
    "title, C, 20, 0",  "year, N, 4, 0",     "color, L, 1, 0", "runtime, N, 3, 0",
    "stars, C, 50, 0",  "director, C, 20, 0", "plot, M, 10, 0", "premiere, D, 10, 0"};

class FileDataSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine keeps its error code in global state, so what an earlier test left there has to
    // be cleared first.
    test::ResetErrorState();
    table = dir.file("movie.dbf");
    dbf.Name = "SvDbf1";
    dbf.DbfFields = kMovieFields;
    dbf.SetDbfFileName(table);
  }
  void TearDown() override { dbf.Close(); }

  // movie.dbf with two films, made by another program.
  void MakeTable() {
    // ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(RunTool({"create", table, kMovieFields[0], kMovieFields[1], kMovieFields[2],
                       kMovieFields[3], kMovieFields[4], kMovieFields[5], kMovieFields[6],
                       kMovieFields[7]}).status, 0);
    // Casablanca becomes record 1, the one the lock tests fight over, and Vertigo record 2, which
    // shows whether a neighbour was touched.
    for (const char* title : {"Casablanca", "Vertigo"}) {
      ASSERT_EQ(RunTool({"append", table, std::string("title=") + title, "plot=A plot."}).status, 0);
    }
  }
  // The stored titles, as another program reads them.
  std::string StoredTitles() {
    // Gives the whole dump, all fields and also the records marked deleted, so comparing two
    // results shows a change in any field and not just in the titles.
    return RunTool({"dump", table, "--format", "csv"}).out;
  }

  // Declared first and so destroyed last, after the dataset that works on files in this directory.
  TempDir dir;
  std::string table;
  TSvDbf dbf;
  RecordedMessages messages;
};

// The fields a data link is told have changed.
class FieldChanges : public TDataLink {
 public:
  explicit FieldChanges(TDataSource& source) { SetDataSource(&source); }
  std::vector<std::string> fields;

 protected:
  void RecordChanged(TField* field) override {
    // A notice without a field names nothing to record, so it is passed over.
    if (field) fields.push_back(field->FieldName());
  }
};

// Another program that has opened the table and locked its record n.
std::unique_ptr<HoldingChild> LockInOtherProgram(const std::string& table, int32_t n) {
  return std::make_unique<HoldingChild>([table, n] {
    Select(0);
    USE(table);
    GO(n);
    // USE reports failure through the error code, so that is looked at first and no lock is tried
    // on a table that did not open.
    return error_state.ErrorCode == 0 && RLock();
  });
}

TEST_F(FileDataSetTest, MissingTableIsCreatedWithItsMemoFileAndOpensEmpty) {
  dbf.Open();
  EXPECT_TRUE(std::filesystem::exists(table));
  EXPECT_TRUE(std::filesystem::exists(dir.file("movie.dbt")));
  EXPECT_EQ(dbf.RecordCount(), 0);
  ASSERT_EQ(dbf.FieldCount(), 8);
  // Dataset fields count from 0, so 6 is the seventh definition; the name comes back in capitals
  // although it was defined as "plot".
  EXPECT_EQ(dbf.Fields(6)->FieldName(), "PLOT");
  EXPECT_EQ(dbf.Fields(6)->DataType(), ftMemo);
  EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(FileDataSetTest, TableThatCannotBeCreatedIsSaidAndTheOpenFails) {
  struct Case {
    const char* what;
    bool create_if_not_found;
    std::vector<std::string> fields;
    std::vector<std::string> messages;
  };
  // Both cases fail to open and leave no file. Missing definitions are reported in two messages,
  // while with creation switched off only the exception tells.
  const Case cases[] = {
      {"no definitions", true, {}, {"FieldList.Count is <= 0 trying to create a database",
                                    "Could not create \"" + table + "\""}},
      {"creation off", false, kMovieFields, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSvDbf other;
    other.DbfFields = c.fields;
    other.CreateIfNotFound = c.create_if_not_found;
    other.SetDbfFileName(table);
    RecordedMessages seen;
    CheckErrorsOff quiet;
    EXPECT_ANY_THROW(other.Open());
    EXPECT_FALSE(other.Active());
    EXPECT_FALSE(std::filesystem::exists(table));
    EXPECT_EQ(seen.Texts(), c.messages);
  }
}

TEST_F(FileDataSetTest, ExclusiveKeepsOtherProgramsOutAndReopensWhenChanged) {
  MakeTable();
  const auto other_program_opens = [&] {
    // The child reports through its exit status, 0 for opened, because a check made inside another
    // process would not reach this test.
    return test::WaitChild(test::StartChild([&] {
             Select(0);
             USE(table);
             return error_state.ErrorCode == 0 ? 0 : 1;
           })) == 0;
  };
  dbf.SetExclusive(true);
  dbf.Open();
  EXPECT_FALSE(other_program_opens());
  dbf.SetExclusive(false);  // reopened shared
  EXPECT_TRUE(dbf.Active());
  EXPECT_TRUE(other_program_opens());
  dbf.SetExclusive(true);
  EXPECT_TRUE(dbf.Active());
  EXPECT_FALSE(other_program_opens());
  EXPECT_EQ(dbf.FieldByName("TITLE").AsString(), "Casablanca");
}

TEST_F(FileDataSetTest, ReadOnlyOpensWithTheOverrideAndPutsItBack) {
  MakeTable();
  dbf.ReadOnly = true;
  dbf.Open();
  // The override is a global setting: left in place, it would also govern the tables opened after
  // this one.
  EXPECT_FALSE(dbf4_settings.open_mode_override.has_value());
  EXPECT_EQ(dbf.RecordCount(), 2);
  EXPECT_THROW(dbf.Edit(), EDatabaseError);
}

TEST_F(FileDataSetTest, PostOnARecordLockedElsewhereAsksTheEventUntilItGivesUp) {
  MakeTable();
  const std::string before = StoredTitles();
  const auto child = LockInOtherProgram(table, 1);
  ASSERT_TRUE(child->succeeded());
  int attempts = 0;
  dbf.OnRLockFailedOnPost = [&](TDataSet& sender, bool& retry) {
    EXPECT_EQ(&sender, &dbf);
    // The handler runs after each failed try: the first two calls ask for another, the third sets
    // retry to false and Post gives up with EAbort.
    retry = ++attempts < 3;
  };
  dbf.Open();
  dbf.Edit();
  dbf.FieldByName("TITLE").SetAsString("Changed");
  EXPECT_THROW(dbf.Post(), EAbort);
  EXPECT_EQ(attempts, 3);
  // With a handler assigned, the failure is left to it and no message is shown.
  EXPECT_TRUE(messages.Texts().empty());
  EXPECT_EQ(StoredTitles(), before);
  EXPECT_EQ(dbf.State(), dsEdit);
}

// A post given up keeps the row as typed, to post again once the lock is free or to cancel; a
// delete given up has nothing to keep.
TEST_F(FileDataSetTest, LockFailureWithoutAHandlerIsSaidAndKeepsTheEdit) {
  MakeTable();
  const std::string before = StoredTitles();
  auto child = LockInOtherProgram(table, 1);
  ASSERT_TRUE(child->succeeded());
  dbf.Open();
  dbf.Edit();
  dbf.FieldByName("TITLE").SetAsString("Changed");
  EXPECT_THROW(dbf.Post(), EAbort);
  EXPECT_EQ(dbf.State(), dsEdit);
  EXPECT_EQ(dbf.FieldByName("TITLE").AsString(), "Changed");
  EXPECT_EQ(StoredTitles(), before);
  // The edit kept by the failed Post has to be dropped before the delete is tried. Unlike Post, a
  // delete that gives up returns without an exception.
  dbf.Cancel();
  EXPECT_NO_THROW(dbf.Delete());
  EXPECT_EQ(messages.Texts(),
            (std::vector<std::string>{
                "Lock failed [Post]; the record is locked by another program: try again or press Esc",
                "Lock failed [Delete]"}));
  EXPECT_EQ(StoredTitles(), before);

  // Edit works although the other program still holds the record, since the lock is not asked for
  // until Post.
  dbf.Edit();
  dbf.FieldByName("TITLE").SetAsString("Changed");
  child.reset();
  dbf.Post();
  EXPECT_EQ(dbf.State(), dsBrowse);
  EXPECT_NE(StoredTitles().find("Changed"), std::string::npos);
}

TEST_F(FileDataSetTest, InsertWhileAnotherProgramAppendsKeepsTheNewRecord) {
  MakeTable();
  const std::string before = StoredTitles();
  auto child = std::make_unique<HoldingChild>([this] {
    Select(0);
    USE(table);
    // Takes the append lock, not a record lock: it is the adding of records that has to be blocked
    // here.
    return error_state.ErrorCode == 0 && ALock();
  });
  ASSERT_TRUE(child->succeeded());
  dbf.Open();
  dbf.Append();
  dbf.FieldByName("TITLE").SetAsString("Stalker");
  EXPECT_THROW(dbf.Post(), EAbort);
  EXPECT_EQ(dbf.State(), dsInsert);
  EXPECT_EQ(dbf.FieldByName("TITLE").AsString(), "Stalker");
  EXPECT_EQ(StoredTitles(), before);
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Lock failed [Insert]; another program is "
                                                       "adding a record: try again or press Esc"});
  child.reset();
  // The typed row is still in the insert state, so the same Post works once the lock is free, with
  // nothing entered again.
  dbf.Post();
  EXPECT_NE(StoredTitles().find("Stalker"), std::string::npos);
}

TEST_F(FileDataSetTest, DeleteRetriedTwiceTriesTheLockThreeTimesAndSucceedsOnceFree) {
  MakeTable();
  auto child = LockInOtherProgram(table, 1);
  ASSERT_TRUE(child->succeeded());
  int attempts = 0;
  dbf.OnRLockFailedOnDelete = [&](TDataSet&, bool& retry) {
    ++attempts;
    retry = attempts < 3;
    if (attempts == 3) child.reset();  // the other program lets go; this pass still gives up
  };
  dbf.Open();
  dbf.Delete();
  EXPECT_EQ(attempts, 3);
  // With no record marked deleted, hiding deleted ones changes nothing, so equal dumps prove that
  // the delete did not happen. Further down they have to differ.
  EXPECT_EQ(RunTool({"dump", table, "--hide-deleted", "--format", "csv"}).out, StoredTitles());
  attempts = 0;
  // Back to the record whose lock was refused, with the counter at 0 so that any further call of
  // the handler would show.
  dbf.First();
  dbf.Delete();  // no lock held elsewhere now
  EXPECT_EQ(attempts, 0);
  EXPECT_NE(RunTool({"dump", table, "--hide-deleted", "--format", "csv"}).out, StoredTitles());
}

TEST_F(FileDataSetTest, PostChangesTheTableAndFreesTheLock) {
  MakeTable();
  dbf.Open();
  dbf.Edit();
  dbf.FieldByName("TITLE").SetAsString("Changed");
  dbf.Post();
  EXPECT_NE(StoredTitles().find("Changed"), std::string::npos);
  // Another program may lock the record at once.
  EXPECT_TRUE(LockInOtherProgram(table, 1)->succeeded());
}

TEST_F(FileDataSetTest, MemoTextThroughTheFieldRoundTrips) {
  MakeTable();
  dbf.Open();
  TField& plot = dbf.FieldByName("PLOT");
  EXPECT_EQ(plot.AsString(), "A plot.");
  // Holds a line break and a byte above 127 that is not UTF-8 on its own; both have to come back
  // unchanged.
  const std::string text = "A knight plays chess with Death.\r\nA second line, and \xE9.";
  // Setting the text without calling Edit first puts the dataset into the edit state by itself.
  plot.SetAsString(text);
  EXPECT_EQ(dbf.State(), dsEdit);
  dbf.Post();
  // Closing and opening again makes the text come from the file and not from the edit buffer.
  dbf.Close();
  dbf.Open();
  EXPECT_EQ(dbf.FieldByName("PLOT").AsString(), text);
  dbf.Next();
  EXPECT_EQ(dbf.FieldByName("PLOT").AsString(), "A plot.");
}

TEST_F(FileDataSetTest, WriteStreamClosedWithoutWritingClearsTheMemo) {
  MakeTable();
  dbf.Open();
  TField& plot = dbf.FieldByName("PLOT");
  TDataSource source(&dbf);
  // Attached after Open, so that only notices caused by the stream are collected.
  FieldChanges changes(source);
  // The reset destroys the stream at once. A write stream starts out empty, so closing it
  // unwritten stores an empty memo and reports PLOT as changed, exactly once.
  dbf.CreateBlobStream(&plot, bmWrite).reset();
  EXPECT_EQ(dbf.State(), dsEdit);
  EXPECT_EQ(changes.fields, std::vector<std::string>{"PLOT"});
  EXPECT_EQ(plot.AsString(), "");
  dbf.Post();
  dbf.Close();
  dbf.Open();
  EXPECT_EQ(dbf.FieldByName("PLOT").AsString(), "");
  EXPECT_NE(StoredTitles().find("Vertigo"), std::string::npos);
}

TEST_F(FileDataSetTest, ReadStreamChangesNothing) {
  MakeTable();
  const std::string before = StoredTitles();
  dbf.Open();
  TField& plot = dbf.FieldByName("PLOT");
  TDataSource source(&dbf);
  FieldChanges changes(source);
  {
    // The inner scope closes the stream before the checks below, which would otherwise miss a
    // change made on closing.
    auto stream = dbf.CreateBlobStream(&plot, bmRead);
    EXPECT_EQ(stream->ReadAll(), "A plot.");
    EXPECT_FALSE(static_cast<TSvBlobStream&>(*stream).Modified());
  }
  EXPECT_EQ(dbf.State(), dsBrowse);
  EXPECT_TRUE(changes.fields.empty());
  EXPECT_EQ(dbf.FieldByName("PLOT").AsString(), "A plot.");
  EXPECT_EQ(StoredTitles(), before);
}

}  // namespace
}  // namespace sorvel
