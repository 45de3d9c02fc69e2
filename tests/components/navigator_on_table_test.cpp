// The navigator's delete button over the file dataset on a real table: the mark it sets and
// clears in the file, its questions, OnClick, a read-only table, hidden deleted records and the
// restore events.
#include <gtest/gtest.h>

#include <QTest>

#include "components/aSvNav.h"
#include "movie_file.h"
#include "platform/data/DataSource.h"
#include "platform/ui/dialogs.h"

namespace sorvel {
namespace {

using test::kFlagByte;
using test::Stored;

// Drives the navigator's delete button over a dataset opened on a movie table in a temporary
// directory, and judges the outcome by the flag bytes in the file. The fixture writes the table,
// opens the dataset and joins it to the navigator through a data source, while OnClick collects
// the buttons reported. A test then clicks, or calls BtnClick directly, and compares the flags,
// the current title, the questions asked and the clicks. The flags come back as one character per
// record, so " * " means that the second of three is deleted.
struct NavigatorOnFile {
  explicit NavigatorOnFile(int records, const std::vector<int>& deleted = {},
                           bool read_only = false, bool hide_deleted = false)
      : table(test::WriteMovieFile(dir, records, deleted)) {
    test::ResetErrorState();
    // The file name and both options are set before Open, so the table is opened with them already
    // in force.
    dbf.SetDbfFileName(table);
    dbf.ReadOnly = read_only;
    dbf.SetHideDeletedRecs(hide_deleted);
    dbf.Open();
    source.SetDataSet(&dbf);
    navigator.SetBounds(0, 0, 250, 25);
    navigator.SetDataSource(&source);
    navigator.OnClick = [this](TControl*, TNavigateBtn button) { clicks.push_back(button); };
  }
  ~NavigatorOnFile() {
    // Taken apart from the viewing end: once the navigator and the source have let go, closing the
    // dataset has no control left to update.
    navigator.SetDataSource(nullptr);
    source.SetDataSet(nullptr);
    dbf.Close();
  }

  void ClickDelete() {
    TNavButton* button = navigator.Buttons(nbDelete);
    // A simulated click goes through Qt's event delivery, which a disabled button ignores; the
    // read-only test therefore calls BtnClick itself.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->Width() / 2, button->Height() / 2));
  }
  std::string Title() { return dbf.FieldByName("TITLE").AsString(); }
  // The flag bytes of every record, in order.
  std::string Flags() {
    std::string flags;
    for (uint32_t n = 1; n <= test::StoredRecordCount(table); ++n) {
      flags += Stored(table, static_cast<int>(n), kFlagByte);
    }
    return flags;
  }

  // `dir` has to stay ahead of `table`, whose initializer writes the file into it. Being first, it
  // is also destroyed last, after the dataset.
  test::TempDir dir;
  std::string table;
  TSvDbf dbf;
  TDataSource source;
  TSvNavigator navigator;
  std::vector<TNavigateBtn> clicks;
};

TEST(NavigatorOnTable, DeleteButtonMarksAndClearsTheFlagInTheFileAskingAsTold) {
  struct Case {
    const char* what;
    bool deleted_before;
    bool confirm;  // ConfirmDelete and ConfirmRestore alike
    TModalResult answer;
    const char* question;  // nullptr: none asked
    const char* flags_after;
  };
  // Where no question is expected the answer is still mrCancel, so a question asked by mistake
  // would stop the action and show in the flags as well.
  const Case cases[] = {
      {"delete, asked, OK", false, true, mrOk, "Delete Record ?", " * "},
      {"delete, asked, Cancel", false, true, mrCancel, "Delete Record ?", "   "},
      {"delete at once", false, false, mrCancel, nullptr, " * "},
      {"restore, asked, OK", true, true, mrOk, "Restore Record ?", "   "},
      {"restore, asked, Cancel", true, true, mrCancel, "Restore Record ?", " * "},
      {"restore at once", true, false, mrCancel, nullptr, "   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NavigatorOnFile bar(3, c.deleted_before ? std::vector<int>{2} : std::vector<int>{});
    bar.navigator.ConfirmDelete = c.confirm;
    bar.navigator.ConfirmRestore = c.confirm;
    // Moves from record 1 to record 2. Its neighbours on both sides stay unmarked, which would
    // reveal a mark written to the wrong record.
    bar.dbf.Next();
    ASSERT_EQ(bar.dbf.Deleted(), c.deleted_before);
    RecordedMessages messages;
    messages.Answer(c.answer);
    bar.ClickDelete();
    EXPECT_EQ(messages.Texts(),
              c.question ? std::vector<std::string>{c.question} : std::vector<std::string>{});
    EXPECT_EQ(bar.Flags(), c.flags_after);
    EXPECT_EQ(bar.dbf.Deleted(), std::string(c.flags_after)[1] == '*') << "the dataset agrees";
    EXPECT_EQ(bar.Title(), "Movie 2");
    EXPECT_EQ(bar.clicks, std::vector<TNavigateBtn>{nbDelete}) << "OnClick whatever the answer";
  }
}

TEST(NavigatorOnTable, DoesNothingOnAReadOnlyTable) {
  NavigatorOnFile bar(2, {1}, /*read_only=*/true);
  const test::Bytes before = test::ReadFileBytes(bar.table);
  EXPECT_FALSE(bar.navigator.Buttons(nbDelete)->isEnabled());
  RecordedMessages messages;
  bar.navigator.ConfirmDelete = false;
  // Record 1 is deleted and record 2 is not, so the two direct calls try a restore and then a
  // delete; both must be refused without a question or an OnClick.
  bar.navigator.BtnClick(nbDelete);
  bar.dbf.Next();
  bar.navigator.BtnClick(nbDelete);
  EXPECT_TRUE(messages.Requests().empty());
  EXPECT_TRUE(bar.clicks.empty());
  EXPECT_EQ(test::ReadFileBytes(bar.table), before);
}

TEST(NavigatorOnTable, WithDeletedRecordsHiddenTheDeletedRecordIsLeft) {
  // The flags start as " *  ". Deleting record 1 gives "**  ", and the cursor has to pass the
  // hidden record 2 to reach record 3.
  NavigatorOnFile bar(4, {2}, false, /*hide_deleted=*/true);
  bar.navigator.ConfirmDelete = false;
  ASSERT_EQ(bar.Title(), "Movie 1");
  bar.ClickDelete();
  EXPECT_EQ(bar.Flags(), "**  ");
  EXPECT_EQ(bar.Title(), "Movie 3") << "past the record already hidden";
  EXPECT_FALSE(bar.dbf.Deleted());
  bar.ClickDelete();
  EXPECT_EQ(bar.Flags(), "*** ");
  EXPECT_EQ(bar.Title(), "Movie 4");
  // Deleting the last one still visible leaves nothing to show.
  bar.ClickDelete();
  EXPECT_EQ(bar.Flags(), "****");
  EXPECT_TRUE(bar.dbf.IsEmpty());
  EXPECT_EQ(bar.clicks.size(), 3u);
}

TEST(NavigatorOnTable, RestoreEventsSurroundTheWriteToTheFile) {
  NavigatorOnFile bar(2, {1});
  bar.navigator.ConfirmRestore = false;
  std::vector<std::string> seen;
  bar.dbf.BeforeRestore = [&](TDataSet& sender) {
    EXPECT_EQ(&sender, &bar.dbf);
    // Flags() reads the file again inside the event, so the text recorded shows whether the write
    // had happened by then: "* " before it, two blanks after it.
    seen.push_back("before [" + bar.Flags() + "]");
  };
  bar.dbf.AfterRestore = [&](TDataSet& sender) {
    EXPECT_EQ(&sender, &bar.dbf);
    seen.push_back("after [" + bar.Flags() + "] " + bar.Title());
  };
  bar.ClickDelete();
  EXPECT_EQ(seen, (std::vector<std::string>{"before [* ]", "after [  ] Movie 1"}));
  // Deleting fires neither.
  bar.navigator.ConfirmDelete = false;
  // The first click cleared record 1's mark, so the same button now deletes it, and `seen` must
  // stay at its two entries.
  bar.ClickDelete();
  EXPECT_EQ(bar.Flags(), "* ");
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace sorvel
