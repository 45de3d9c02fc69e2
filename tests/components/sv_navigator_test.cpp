// The library's navigator: its delete button deletes or restores on the library's dataset, asks
// when told to, tells OnClick whatever the answer, leaves a read-only table alone, follows a
// dataset that hides deleted records, and is the platform's delete on any other dataset.
#include <gtest/gtest.h>

#include <QTest>
#include <set>
#include <string>
#include <vector>

#include "components/aSvNav.h"
#include "components/library_dataset.h"
#include "platform/data/DataSource.h"
#include "platform/dataset_fixtures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"

namespace sorvel {
namespace {

// Movies that are marked deleted in place, by title, as a table marks records; with hide_deleted
// a deleted record leaves the view and the cursor moves on, as it does on a table hiding them.
class MarkedMovies : public test::MemoryDataSet, public LibraryDataSet {
 public:
  // The years follow the row number: row 1 is "Movie 1" of 1951. Titles must be unique, because
  // the deletion marks are kept by title.
  explicit MarkedMovies(int count)
      : MemoryDataSet({{"TITLE", ftString, 20}, {"YEAR", ftInteger}}) {
    for (int i = 1; i <= count; ++i) AddRow({"Movie " + std::to_string(i), 1950 + i});
  }
  // Closes while this class is still whole; from the base class's destructor, virtual calls would
  // no longer reach the overrides here.
  ~MarkedMovies() override { Close(); }

  std::set<std::string> deleted;
  bool hide_deleted = false;
  std::vector<std::string> log;  // deletes and restores, with the title they acted on

  std::string Title() const { return FieldByName("TITLE").AsString(); }
  bool Deleted() override { return deleted.count(Title()) > 0; }
  void SetDeleted(bool mark) override {
    // The log entry is made first, because Delete() below moves the cursor and Title() would then
    // name the next record.
    log.push_back((mark ? "delete " : "restore ") + Title());
    if (mark) {
      deleted.insert(Title());
      // Hiding is played by taking the row out of the memory dataset, so RowCount() drops here,
      // whereas marking in place leaves it as it was.
      if (hide_deleted) Delete();
    } else {
      deleted.erase(Title());
    }
    // Marking in place changes no field and doesn't move the cursor, so this event is what tells
    // the attached controls that the record's state is different.
    DataEvent(deDataSetChange);
  }
  bool UsesLiveTable() override { return true; }
  void CopyActiveBufferToEngine() override {}
};

struct NavigatorOn {
  explicit NavigatorOn(TDataSet& dataset) : source(&dataset) {
    dataset.Open();
    navigator.SetBounds(0, 0, 250, 25);
    navigator.SetDataSource(&source);
    navigator.OnClick = [this](TControl*, TNavigateBtn button) { clicks.push_back(button); };
  }
  // The navigator lets go of the source before either is destroyed. The dataset belongs to the
  // test, which declares it before this fixture so that it outlives both.
  ~NavigatorOn() { navigator.SetDataSource(nullptr); }

  void ClickDelete() {
    TNavButton* button = navigator.Buttons(nbDelete);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->Width() / 2, button->Height() / 2));
  }

  TDataSource source;
  TSvNavigator navigator;
  std::vector<TNavigateBtn> clicks;
};

TEST(SvNavigator, DeleteButtonDeletesOrRestoresAskingAsTold) {
  struct Case {
    const char* what;
    bool deleted_before;
    bool confirm_delete;
    bool confirm_restore;
    TModalResult answer;
    const char* question;  // nullptr: none asked
    const char* action;    // nullptr: none done
  };
  // The rows that act at once have the other confirmation switched on: "delete at once" runs with
  // confirm_restore true, "restore at once" with confirm_delete true. A navigator looking at the
  // wrong property would ask and, answered with Cancel, do nothing.
  const Case cases[] = {
      {"delete, asked, OK", false, true, false, mrOk, "Delete Record ?", "delete Movie 2"},
      {"delete, asked, Cancel", false, true, false, mrCancel, "Delete Record ?", nullptr},
      {"delete at once", false, false, true, mrCancel, nullptr, "delete Movie 2"},
      {"restore at once", true, true, false, mrCancel, nullptr, "restore Movie 2"},
      {"restore, asked, OK", true, false, true, mrOk, "Restore Record ?", "restore Movie 2"},
      {"restore, asked, Cancel", true, true, true, mrCancel, "Restore Record ?", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MarkedMovies table(3);
    if (c.deleted_before) table.deleted.insert("Movie 2");
    NavigatorOn bar(table);
    bar.navigator.ConfirmDelete = c.confirm_delete;
    bar.navigator.ConfirmRestore = c.confirm_restore;
    table.Next();
    RecordedMessages messages;
    messages.Answer(c.answer);
    bar.ClickDelete();

    if (c.question) {
      // Exactly one question is allowed, offering OK and Cancel and no other button.
      ASSERT_EQ(messages.Requests().size(), 1u);
      EXPECT_EQ(messages.Texts()[0], c.question);
      EXPECT_TRUE(messages.Requests()[0].buttons == (TMsgDlgButtons{mbOK, mbCancel}));
    } else {
      EXPECT_TRUE(messages.Requests().empty());
    }
    EXPECT_EQ(table.log, c.action ? std::vector<std::string>{c.action} : std::vector<std::string>{});
    // An action flips the mark and a refused one keeps it: "restore, asked, Cancel" starts
    // deleted, has no action and so stays deleted.
    const bool deleted_after = c.action ? !c.deleted_before : c.deleted_before;
    EXPECT_EQ(table.Deleted(), deleted_after);
    EXPECT_EQ(table.RowCount(), 3) << "deleting marks in place";
    EXPECT_EQ(bar.clicks, std::vector<TNavigateBtn>{nbDelete}) << "OnClick whatever the answer";
  }
}

TEST(SvNavigator, SecondClickRestoresWhatTheFirstDeleted) {
  MarkedMovies table(2);
  NavigatorOn bar(table);
  bar.navigator.ConfirmDelete = false;
  bar.ClickDelete();
  // Marking left the cursor on Movie 1, so this click finds it deleted and restores it. No
  // question comes up, as ConfirmRestore is off by default.
  bar.ClickDelete();
  EXPECT_EQ(table.log, (std::vector<std::string>{"delete Movie 1", "restore Movie 1"}));
  EXPECT_FALSE(table.Deleted());
}

TEST(SvNavigator, WithDeletedRecordsHiddenEachClickActsOnTheNextVisibleRecord) {
  MarkedMovies table(3);
  table.hide_deleted = true;
  NavigatorOn bar(table);
  bar.navigator.ConfirmDelete = false;
  // Each deletion takes the current row out of view, so the cursor goes from Movie 1 to Movie 2
  // and then to Movie 3, and no click meets a deleted record to restore.
  bar.ClickDelete();
  EXPECT_EQ(table.Title(), "Movie 2");
  bar.ClickDelete();
  EXPECT_EQ(table.Title(), "Movie 3");
  EXPECT_EQ(table.log, (std::vector<std::string>{"delete Movie 1", "delete Movie 2"}));
}

TEST(SvNavigator, DoesNothingOnAReadOnlyTable) {
  MarkedMovies table(2);
  table.ReadOnlyTable = true;
  // With the record marked and ConfirmRestore off, a click on a writable table would restore at
  // once. The empty log therefore shows that the read-only state stopped it, not an unanswered
  // question.
  table.deleted.insert("Movie 1");
  NavigatorOn bar(table);
  EXPECT_FALSE(bar.navigator.Buttons(nbDelete)->isEnabled());
  RecordedMessages messages;
  bar.navigator.BtnClick(nbDelete);
  EXPECT_TRUE(messages.Requests().empty());
  EXPECT_TRUE(table.log.empty());
  EXPECT_TRUE(bar.clicks.empty());
}

TEST(SvNavigator, DoesNothingOnAClosedDataset) {
  MarkedMovies table(2);
  NavigatorOn bar(table);
  // Closed only after the navigator was attached. ConfirmDelete is still on, so the missing
  // question shows that the call ends before asking.
  table.Close();
  RecordedMessages messages;
  bar.navigator.BtnClick(nbDelete);
  EXPECT_TRUE(messages.Requests().empty());
  EXPECT_TRUE(bar.clicks.empty());
}

TEST(SvNavigator, AnEmptyTableHasNothingToMark) {
  MarkedMovies table(0);
  NavigatorOn bar(table);
  bar.navigator.ConfirmDelete = false;
  // With no rows nothing is marked, yet OnClick is told; a closed dataset or a read-only table
  // gives no OnClick at all.
  bar.navigator.BtnClick(nbDelete);
  EXPECT_TRUE(table.log.empty());
  EXPECT_EQ(bar.clicks, std::vector<TNavigateBtn>{nbDelete});
}

TEST(SvNavigator, OnAnotherDatasetRunsThePlatformsDelete) {
  auto movies = test::Movies(3);
  NavigatorOn bar(*movies);
  // ConfirmRestore has no effect on this dataset. The platform's own question appears, worded
  // differently from the library's, and the row is really removed: the count falls from 3 to 2 and
  // the cursor lands on Movie 3.
  bar.navigator.ConfirmRestore = true;
  movies->Next();
  RecordedMessages messages;
  messages.Answer(mrOk);
  bar.ClickDelete();
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Delete record?"});
  EXPECT_EQ(movies->RowCount(), 2);
  EXPECT_EQ(movies->FieldByName("TITLE").AsString(), "Movie 3");
  EXPECT_EQ(bar.clicks, std::vector<TNavigateBtn>{nbDelete});
}

TEST(SvNavigator, OtherButtonsAreThePlatformsAndNoClickReachesOnClickWhileDesigning) {
  MarkedMovies table(3);
  NavigatorOn bar(table);
  TNavButton* next = bar.navigator.Buttons(nbNext);
  QTest::mouseClick(next, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(table.Title(), "Movie 2");
  // While designing, the delete is still carried out, but OnClick isn't told, so `clicks` keeps
  // just the nbNext from before.
  bar.navigator.SetComponentState({csDesigning});
  bar.navigator.ConfirmDelete = false;
  bar.ClickDelete();
  EXPECT_EQ(table.log, std::vector<std::string>{"delete Movie 2"});
  EXPECT_EQ(bar.clicks, std::vector<TNavigateBtn>{nbNext});
}

// A form with a single navigator, filled in from form text by the test below.
class TNavForm : public TForm {
 public:
  TNavForm() {
    // The navigator's class is registered before any form text is read, since the text names the
    // class of each object to create.
    RegisterSvNavigatorClasses();
    SetFormClassName("TNavForm");
    // Ties the object's name in the form text to the pointer, which stays null until a form has
    // been read.
    Field("SvNavigator1", SvNavigator1);
  }
  TSvNavigator* SvNavigator1 = nullptr;
};

TEST(SvNavigator, ReadsConfirmRestoreAndThePlatformsPropertiesFromAStoredForm) {
  TNavForm form;
  // DataSource1 is named by the navigator before its own object appears, so the reference can be
  // settled only once that later object exists. Both Confirm values are the opposite of a new
  // navigator's, so they must have come from the text.
  form.ReadStoredForm(R"(object NavForm: TNavForm
  object SvNavigator1: TSvNavigator
    Width = 240
    Height = 25
    DataSource = DataSource1
    ConfirmDelete = False
    ConfirmRestore = True
  end
  object DataSource1: TDataSource
  end
end
)");
  ASSERT_NE(form.SvNavigator1, nullptr);
  EXPECT_TRUE(form.SvNavigator1->ConfirmRestore);
  EXPECT_FALSE(form.SvNavigator1->ConfirmDelete);
  EXPECT_NE(form.SvNavigator1->DataSource(), nullptr);
  EXPECT_FALSE(TSvNavigator().ConfirmRestore) << "off for a new navigator";
  EXPECT_TRUE(TSvNavigator().ConfirmDelete);
}

}  // namespace
}  // namespace sorvel
