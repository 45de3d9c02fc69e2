// The file dataset's production index on real tables and index files: what each policy does with
// each index file it may find (none, matching, differing in letter case, other tags, damaged, held
// by another program), refusing a build, the progress form, and searching and editing through the
// controlling order.
#include <gtest/gtest.h>

#include <filesystem>

#include "components/usvfds.h"
#include "engine/child_process.h"
#include "engine/dbf4.h"
#include "engine/svcommon.h"
#include "index/svndx.h"
#include "support/test_support.h"
// Qt's keywords would clash with the engine's headers above.
#include <QApplication>
#include <QScrollBar>

#include "components/aSvGrids.h"
#include "components/svmsg.h"
#include "platform/data/DataSource.h"
#include "platform/ui/dialogs.h"

namespace sorvel {
namespace {

namespace fs = std::filesystem;
using test::HoldingChild;
using test::ReadFileBytes;
using test::RunTool;
using test::TempDir;

constexpr size_t kProductionIndexAt = 28;  // the header byte that marks a production index
// An index list goes in pairs of lines: name, two flags and key expression first, then the FOR
// condition, empty here for a tag over all records.
const std::vector<std::string> kTitleTag = {"TITLE,F,F,TITLE", ""};
// The two orders differ, and both differ from the order the records are appended in, so a list of
// titles tells which tag is in control, or that none is.
const std::vector<std::string> kInTitleOrder = {"Alien", "Casablanca", "Metropolis", "Vertigo"};
const std::vector<std::string> kInYearOrder = {"Metropolis", "Casablanca", "Vertigo", "Alien"};

// movie.dbf with four films in neither title nor year order, made by another program.
void MakeTable(const std::string& table) {
  // ASSERT_EQ can be used only in a function returning void, so this helper and MakeIndex hand
  // nothing back.
  ASSERT_EQ(RunTool({"create", table, "title, C, 20, 0", "year, N, 4, 0"}).status, 0);
  for (const auto& [title, year] : {std::pair{"Vertigo", "1958"}, {"Casablanca", "1942"},
                                    {"Metropolis", "1927"}, {"Alien", "1979"}}) {
    ASSERT_EQ(RunTool({"append", table, std::string("title=") + title, std::string("year=") + year})
                  .status, 0);
  }
}

void MakeIndex(const std::string& table, const std::string& tag_line) {
  ASSERT_EQ(RunTool({"index", table, tag_line, ""}).status, 0);
}

// The tags come back in the same two-line form as an IndexList, which lets the tests compare them
// with kTitleTag directly.
std::vector<std::string> TagsOf(const std::string& index_file) {
  std::vector<std::string> tags;
  ListTags(tags, index_file);
  return tags;
}

// Walks the whole dataset in its current order and leaves it at the end, so a caller that cares
// about the position must move again afterwards.
std::vector<std::string> Titles(TSvDbf& dbf) {
  std::vector<std::string> titles;
  for (dbf.First(); !dbf.Eof(); dbf.Next()) titles.push_back(dbf.FieldByName("TITLE").AsString());
  return titles;
}

// The rows a grid shows, top to bottom.
std::vector<std::string> GridRows(TSvGrid& grid, TDataSet& dataset) {
  // Field values follow the link's active record, so each buffered row is made active in turn and
  // read. The dataset itself is not moved.
  std::vector<std::string> shown;
  TDataLink& link = grid.DataLink();
  const int active = link.ActiveRecord();
  for (int row = 0; row < link.RecordCount(); ++row) {
    link.SetActiveRecord(row);
    shown.push_back(dataset.FieldByName("TITLE").AsString());
  }
  // Without this the grid would be left taking the last row read for its current one.
  link.SetActiveRecord(active);
  return shown;
}

// Another program that uses the table and its index, logged in to the index's semaphore.
std::unique_ptr<HoldingChild> IndexInUseElsewhere(const std::string& table) {
  // The child opens the table and its index in a process of its own. Its result becomes
  // succeeded(), which the caller checks before relying on the index being held.
  return std::make_unique<HoldingChild>([table] {
    Select(0);
    USE(table);
    return error_state.ErrorCode == 0 && SetIndexTo("");
  });
}

// Each test starts with a new table of four films, no index file and a dataset that is set up but
// closed. Policy, list and events must be set before Open, since opening is when the index is
// looked for or built.
class IndexPolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetErrorState();
    error_state.RaiseErrors = true;  // a reported failure surfaces here rather than ending the tests
    table = dir.file("movie.dbf");
    index_file = dir.file("movie.mdx");
    MakeTable(table);
    dbf.SetDbfFileName(table);
    dbf.ShowProgress = false;
  }
  void TearDown() override {
    // Closing comes first, while the settings and handlers the dataset may use are still in place.
    dbf.Close();
    // These settings are global, and a test's OnProgressStep captures its local variables. Left
    // set, it would be called in a later test after those are gone.
    indexing_settings = IndexingSettings{};
    test::ResetErrorState();
  }

  // Members are destroyed in reverse order, so the directory outlives the dataset that works on
  // files in it.
  TempDir dir;
  std::string table, index_file;
  TSvDbf dbf;
  RecordedMessages messages;
};

// Runs a table of cases: prepares one directory for each starting point, copies it for each case,
// opens the table under the policy and checks whether the index was built, opened as found or
// refused. Builds are seen in the event count, the row order and the bytes of the file.
TEST_F(IndexPolicyTest, EachPolicyOnEachIndexFileItFinds) {
  enum class Start { kNone, kMatching, kOtherCase, kOtherTags, kDamaged, kInUse, kStaleSemaphore };
  enum class End { kBuilt, kOpened, kFails };
  struct Case {
    TCreateIndexType policy;
    Start start;
    End end;
  };
  // ciNotFound builds when the file is missing or damaged and otherwise takes what it finds, even
  // other tags. ciVerifyHeader also builds when the tags differ, though letter case does not
  // count. ciAlways builds over anything except an index in use. ciNever opens what is there and
  // fails if it is missing or damaged. An index held by another program is opened as it is under
  // all four.
  const Case cases[] = {
      {ciNotFound, Start::kNone, End::kBuilt},         {ciNotFound, Start::kMatching, End::kOpened},
      {ciNotFound, Start::kOtherCase, End::kOpened},   {ciNotFound, Start::kOtherTags, End::kOpened},
      {ciNotFound, Start::kDamaged, End::kBuilt},      {ciNotFound, Start::kInUse, End::kOpened},
      {ciAlways, Start::kNone, End::kBuilt},           {ciAlways, Start::kMatching, End::kBuilt},
      {ciAlways, Start::kOtherCase, End::kBuilt},      {ciAlways, Start::kOtherTags, End::kBuilt},
      {ciAlways, Start::kDamaged, End::kBuilt},        {ciAlways, Start::kInUse, End::kOpened},
      {ciAlways, Start::kStaleSemaphore, End::kBuilt}, {ciVerifyHeader, Start::kNone, End::kBuilt},
      {ciVerifyHeader, Start::kMatching, End::kOpened}, {ciVerifyHeader, Start::kOtherCase, End::kOpened},
      {ciVerifyHeader, Start::kOtherTags, End::kBuilt}, {ciVerifyHeader, Start::kDamaged, End::kBuilt},
      {ciVerifyHeader, Start::kInUse, End::kOpened},   {ciNever, Start::kNone, End::kFails},
      {ciNever, Start::kMatching, End::kOpened},       {ciNever, Start::kOtherTags, End::kOpened},
      {ciNever, Start::kDamaged, End::kFails},         {ciNever, Start::kInUse, End::kOpened},
  };
  // Each starting point once; each case works on a copy.
  const TempDir starts;
  const auto start_dir = [&](Start start) { return starts.file(std::to_string(static_cast<int>(start))); };
  for (Start start : {Start::kNone, Start::kMatching, Start::kOtherCase, Start::kOtherTags,
                      Start::kDamaged, Start::kInUse, Start::kStaleSemaphore}) {
    fs::create_directory(start_dir(start));
    const std::string start_table = start_dir(start) + "/movie.dbf";
    MakeTable(start_table);
    if (start == Start::kNone) continue;
    if (start == Start::kDamaged) {
      MakeIndex(start_table, "TITLE,F,F,TITLE");
      // Cutting the file short leaves it present but unreadable as an index, which is a different
      // case from kNone.
      fs::resize_file(start_dir(start) + "/movie.mdx", 2000);
    } else {
      // The index in use gets the year tag so that the row order gives the answer: ciAlways would
      // have produced title order had it rebuilt the file, and year order shows it opened the held
      // one.
      MakeIndex(start_table, start == Start::kOtherTags || start == Start::kInUse ? "YR,F,F,YEAR"
                                                                                   : "TITLE,F,F,TITLE");
    }
    // The semaphore file is there but no process is logged in to it. ciAlways must still build,
    // where a real user of the index, as in kInUse, would stop it.
    if (start == Start::kStaleSemaphore) test::WriteFileBytes(start_dir(start) + "/movie.@S@", {0, 0, 0, 0});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE("policy " + std::to_string(c.policy) + ", start " + std::to_string(static_cast<int>(c.start)));
    const TempDir here;
    for (const auto& entry : fs::directory_iterator(start_dir(c.start))) {
      fs::copy_file(entry.path(), here.file(entry.path().filename().string()));
    }
    const std::string mdx = here.file("movie.mdx");
    // Taken before anything opens the index, so the comparison below shows any byte changed by the
    // opening. With no file the copy is empty and is not used.
    const test::Bytes before = fs::exists(mdx) ? ReadFileBytes(mdx) : test::Bytes{};
    // Declared outside the if, and before the dataset, so the other program is kept until the
    // dataset of this case is gone.
    std::unique_ptr<HoldingChild> other;
    if (c.start == Start::kInUse) {
      other = IndexInUseElsewhere(here.file("movie.dbf"));
      ASSERT_TRUE(other->succeeded());
    }

    TSvDbf opened;
    opened.SetDbfFileName(here.file("movie.dbf"));
    opened.ShowProgress = false;
    opened.CreateIndex = c.policy;
    // The file was made with the tag in capitals. The lower-case list names the same tag, so only
    // ciAlways is expected to rebuild it.
    opened.IndexList = c.start == Start::kOtherCase ? std::vector<std::string>{"title,f,f,title", ""} : kTitleTag;
    int builds = 0;
    // The handler leaves its bool argument alone, so the build goes on and is only counted.
    opened.OnBeforeMakeIndex = [&](const std::string&, bool&) { ++builds; };
    if (c.end == End::kFails) {
      EXPECT_THROW(opened.Open(), ESorvelError);
      EXPECT_FALSE(opened.Active());
      EXPECT_EQ(CurrentWorkarea(), nullptr) << "the table is not left open";
      // The error code is global and would otherwise carry over into the next case, which expects
      // it to be 0.
      error_state.ErrorCode = 0;
      continue;
    }
    EXPECT_NO_THROW(opened.Open());
    // Records the failure and goes on, where an ASSERT would end the test and leave the remaining
    // cases untried.
    if (!opened.Active()) {
      ADD_FAILURE() << "not open";
      continue;
    }
    EXPECT_EQ(error_state.ErrorCode, 0);
    EXPECT_EQ(builds, c.end == End::kBuilt ? 1 : 0);
    EXPECT_FALSE(opened.IsSequenced());
    // Year order is right only where a year index was opened as found. For kOtherTags that means
    // ciNotFound and ciNever, while ciVerifyHeader and ciAlways rebuild and give title order.
    const bool year_order = c.end == End::kOpened && (c.start == Start::kOtherTags || c.start == Start::kInUse);
    EXPECT_EQ(Titles(opened), year_order ? kInYearOrder : kInTitleOrder);
    if (c.end == End::kOpened) {
      EXPECT_EQ(ReadFileBytes(mdx), before) << "opened, not rebuilt";
    } else {
      EXPECT_EQ(TagsOf(mdx), kTitleTag);
    }
    opened.Close();
    // Read after Close, when the header is on disk. The mark must be set whether the index was
    // built or just opened.
    EXPECT_NE(ReadFileBytes(here.file("movie.dbf"))[kProductionIndexAt], 0);
  }
}

TEST_F(IndexPolicyTest, RefusedBuildMakesNoFileAndClearsTheProductionIndexFlag) {
  std::vector<std::string> asked;
  dbf.IndexList = kTitleTag;
  dbf.OnBeforeMakeIndex = [&](const std::string& name, bool& can_make) {
    asked.push_back(name);
    // Refusing is not an error: the table still opens, without an index and so in record order,
    // and OnAfterMakeIndex is not called.
    can_make = false;
  };
  bool told = false;
  dbf.OnAfterMakeIndex = [&](const std::string&) { told = true; };
  dbf.Open();
  EXPECT_EQ(asked, std::vector<std::string>{index_file});
  EXPECT_FALSE(told);
  EXPECT_FALSE(fs::exists(index_file));
  EXPECT_TRUE(dbf.IsSequenced());
  EXPECT_EQ(Titles(dbf), (std::vector<std::string>{"Vertigo", "Casablanca", "Metropolis", "Alien"}));
  dbf.Close();
  // The mark has to be cleared, or the next opening would look for an index file that was never
  // made.
  EXPECT_EQ(ReadFileBytes(table)[kProductionIndexAt], 0);
}

TEST_F(IndexPolicyTest, BuildShowsAHundredBarsLosingOneAtEachStepThenFreesTheForm) {
  struct Seen {
    std::string caption;
    size_t bars;
    bool visible;
  };
  std::vector<Seen> steps;
  indexing_settings.OnProgressStep = [&](const TSvProgress100& form) {
    // The values are copied at each step because the form is freed before Open returns.
    steps.push_back({form.Caption(), form.ProgressText().size(), form.isVisible()});
  };
  std::string told;
  dbf.OnAfterMakeIndex = [&](const std::string& name) {
    told = name;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      // topLevelWidgets lists the widgets that exist, hidden ones too, so finding none means the
      // form is destroyed and not merely hidden.
      EXPECT_EQ(dynamic_cast<TSvProgress100*>(widget), nullptr) << "freed before the event";
    }
  };
  dbf.IndexList = kTitleTag;
  dbf.ShowProgress = true;
  dbf.Open();
  EXPECT_EQ(told, index_file);
  // An ASSERT, since front() on an empty list below would be undefined.
  ASSERT_EQ(steps.size(), TSvProgress100::kBars);
  EXPECT_EQ(steps.front().caption, "Indexing " + index_file + "...");
  EXPECT_TRUE(steps.front().visible);
  // A step is reported after its bar has gone: the first sees kBars - 1 bars and the last sees
  // none.
  for (size_t n = 0; n < steps.size(); ++n) EXPECT_EQ(steps[n].bars, TSvProgress100::kBars - 1 - n);
  EXPECT_EQ(Titles(dbf), kInTitleOrder);

  // Without ShowProgress the same build shows nothing.
  dbf.Close();
  steps.clear();
  // With the index file gone the second Open has to build again. Otherwise an empty list of steps
  // could mean just that nothing was built.
  fs::remove(index_file);
  dbf.ShowProgress = false;
  dbf.Open();
  EXPECT_TRUE(fs::exists(index_file));
  EXPECT_TRUE(steps.empty());
}

TEST_F(IndexPolicyTest, TableOnceIndexedOpensItsIndexWithoutAList) {
  // Without a list and without the header's flag nothing is looked for or made.
  dbf.Open();
  EXPECT_TRUE(dbf.IsSequenced());
  dbf.Close();
  EXPECT_FALSE(fs::exists(index_file));

  // This opening builds the index and marks the table's header. The second dataset has no list, so
  // that mark is all that leads it to the index.
  dbf.IndexList = kTitleTag;
  dbf.Open();
  dbf.Close();
  TSvDbf later;
  later.SetDbfFileName(table);
  later.CreateIndex = ciAlways;  // not used: the flag alone opens the index as it is
  int builds = 0;
  later.OnBeforeMakeIndex = [&](const std::string&, bool&) { ++builds; };
  later.Open();
  EXPECT_EQ(builds, 0);
  EXPECT_FALSE(later.IsSequenced());
  EXPECT_EQ(Titles(later), kInTitleOrder);
}

TEST_F(IndexPolicyTest, FindFindExactAndLocateLandThroughTheControllingOrder) {
  dbf.IndexList = kTitleTag;
  dbf.Open();
  const auto title = [&] { return dbf.FieldByName("TITLE").AsString(); };
  struct Case {
    const char* what;
    std::function<bool()> search;
    bool found;
    const char* lands_on;
  };
  // First puts the dataset on Alien, and a search that fails ends on Vertigo, the last in title
  // order. Locate searches the controlling order's keys whatever field it is given, which is why a
  // title is found under YEAR.
  const Case cases[] = {
      {"Find takes a key's beginning", [&] { return dbf.Find("Cas"); }, true, "Casablanca"},
      {"FindExact wants the whole key", [&] { return dbf.FindExact("Cas"); }, false, "Vertigo"},
      {"FindExact on a whole key", [&] { return dbf.FindExact("Metropolis"); }, true, "Metropolis"},
      {"Find past every key", [&] { return dbf.Find("Zorro"); }, false, "Vertigo"},
      {"Locate ignores the fields", [&] { return dbf.Locate("YEAR", {Variant("Alien")}); }, true, "Alien"},
      {"Locate matches whole keys", [&] { return dbf.Locate("TITLE", {Variant("Metro")}); }, false, "Vertigo"},
      {"Locate with partial keys",
       [&] { return dbf.Locate("TITLE", {Variant("Metro")}, loPartialKey); }, true, "Metropolis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the first record, so landing on Vertigo is the work of this search and
    // not left over from the one before.
    dbf.First();
    EXPECT_EQ(c.search(), c.found);
    EXPECT_EQ(title(), c.lands_on) << "not found: on the last record";
    EXPECT_FALSE(index_search.ExactFind) << "the setting is put back";
  }
  // The exact-match setting holds for Find, and partial Locate follows it.
  index_search.ExactFind = true;
  // The same call found Casablanca above. With exact matching on, the beginning of a key is no
  // longer enough, and loPartialKey does not override the setting.
  EXPECT_FALSE(dbf.Find("Cas"));
  EXPECT_FALSE(dbf.Locate("TITLE", {Variant("Cas")}, loPartialKey));
  EXPECT_TRUE(index_search.ExactFind);
  // index_search is global, so the setting must not stay on for the tests that follow.
  index_search.ExactFind = false;
  // A key longer than any the index holds is cut, not overrun.
  EXPECT_FALSE(dbf.Find(std::string(300, 'A')));
}

TEST_F(IndexPolicyTest, EditingAKeyFieldMovesTheRecordInTheGridsOrder) {
  dbf.IndexList = kTitleTag;
  dbf.Open();
  TDataSource source(&dbf);
  TSvGrid grid;
  grid.resize(400, 300);
  grid.SetDataSource(&source);
  grid.show();
  // Lets the shown grid take its layout, so that its link buffers the rows read below.
  QApplication::processEvents();
  const auto rows = [&] { return GridRows(grid, dbf); };
  dbf.First();
  EXPECT_EQ(rows(), kInTitleOrder);
  // Not sequenced: the bar has its five positions, not the record numbers.
  EXPECT_EQ(grid.VerticalScrollBar()->minimum(), 0);
  EXPECT_EQ(grid.VerticalScrollBar()->maximum(), 4);

  ASSERT_TRUE(dbf.FindExact("Alien"));
  dbf.Edit();
  // The new title moves the record from first to last in key order. After Post the dataset must
  // still stand on it, and not on whatever took its old place.
  dbf.FieldByName("TITLE").SetAsString("Zodiac");
  dbf.Post();
  EXPECT_EQ(dbf.FieldByName("TITLE").AsString(), "Zodiac");
  // Back to the top, so the grid's window starts at the first key. The rows shown and a full walk
  // of the dataset must then agree.
  dbf.First();
  EXPECT_EQ(rows(), (std::vector<std::string>{"Casablanca", "Metropolis", "Vertigo", "Zodiac"}));
  EXPECT_EQ(Titles(dbf), (std::vector<std::string>{"Casablanca", "Metropolis", "Vertigo", "Zodiac"}));

  // A search during an edit posts it first, to the record edited.
  ASSERT_TRUE(dbf.FindExact("Zodiac"));
  dbf.Edit();
  dbf.FieldByName("TITLE").SetAsString("Aguirre");
  // The search would leave the edited record, so the edit is written first. Aguirre in the list
  // below shows that it went to the record that was Zodiac, with Metropolis unchanged.
  EXPECT_TRUE(dbf.Find("Metro"));
  EXPECT_EQ(dbf.State(), dsBrowse);
  EXPECT_EQ(dbf.FieldByName("TITLE").AsString(), "Metropolis");
  EXPECT_EQ(Titles(dbf), (std::vector<std::string>{"Aguirre", "Casablanca", "Metropolis", "Vertigo"}));
  // The source is detached here because the dataset belongs to the fixture and outlives both the
  // source and the grid.
  source.SetDataSet(nullptr);
}

TEST_F(IndexPolicyTest, StoredFormWithAnIndexListShowsItsGridInKeyOrder) {
  // The stored text names its components by class, so the classes must be registered before the
  // form is read.
  RegisterSvDbfClasses();
  RegisterSvGridClasses();
  class Form : public TForm {
   public:
    Form() { SetFormClassName("TMoviesForm"); }
  } form;
  // The text refers forward: the grid names SvDbf0 and that names SvDbf1 before either is
  // declared, and Active comes ahead of the file name and the index list. Links and opening
  // therefore have to wait until the whole form is read. The raw string is broken once to put in
  // the table's path.
  form.ReadStoredForm(R"(object MoviesForm: TMoviesForm
  Width = 400
  Height = 300
  object SvGrid1: TSvGrid
    Width = 380
    Height = 250
    DataSource = SvDbf0
  end
  object SvDbf0: TDataSource
    DataSet = SvDbf1
  end
  object SvDbf1: TSvDbf
    Active = True
    DbfFileName = ')" + table + R"('
    IndexList.Strings = (
      'TITLE,F,F,TITLE'
      '')
    ShowProgress = False
    CreateIndex = ciVerifyHeader
  end
end
)");
  auto* grid = form.FindComponentAs<TSvGrid>("SvGrid1");
  auto* stored = form.FindComponentAs<TSvDbf>("SvDbf1");
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(stored, nullptr);
  ASSERT_TRUE(stored->Active());
  EXPECT_EQ(stored->IndexList, kTitleTag);
  form.Show();
  QApplication::processEvents();
  EXPECT_EQ(GridRows(*grid, *stored), kInTitleOrder);
  EXPECT_EQ(TagsOf(index_file), kTitleTag);
}

TEST(IndexListTags, PairsBecomeDefinitionsEndedByAnEmptyName) {
  struct Case {
    const char* what;
    std::vector<std::string> list;
    std::vector<TagDefinition> tags;  // before the closing one
  };
  // A flag counts only when it is T, so F and x both give false. A tag without a name becomes "?",
  // because an empty name would end the list there and hide the tags after it.
  const Case cases[] = {
      {"empty", {}, {}},
      {"flags and FOR", {"NAME,T,T,UPPER(TITLE)", "YEAR>1950", "YR,F,x,YEAR", ""},
       {{"NAME", "UPPER(TITLE)", "YEAR>1950", true, true}, {"YR", "YEAR", "", false, false}}},
      {"unpaired last line: no FOR condition", {"A,F,F,TITLE", "", "B,F,F,YEAR"},
       {{"A", "TITLE", "", false, false}, {"B", "YEAR", "", false, false}}},
      {"long name cut to ten", {"ABCDEFGHIJKL,F,F,TITLE", ""}, {{"ABCDEFGHIJ", "TITLE", "", false, false}}},
      {"no such form: the name alone, for the builder to refuse", {"BROKEN", ""},
       {{"BROKEN", "", "", false, false}}},
      {"no name: still a tag", {",F,F,TITLE", ""}, {{"?", "", "", false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TagDefinition> made = TagDefinitionsFromIndexList(c.list);
    // One more than the case lists, for the closing entry. It is an ASSERT because the loop below
    // indexes made by the expected count.
    ASSERT_EQ(made.size(), c.tags.size() + 1);
    EXPECT_TRUE(made.back().name.empty());
    for (size_t n = 0; n < c.tags.size(); ++n) {
      EXPECT_EQ(made[n].name, c.tags[n].name);
      EXPECT_EQ(made[n].key_expression, c.tags[n].key_expression);
      EXPECT_EQ(made[n].for_condition, c.tags[n].for_condition);
      EXPECT_EQ(made[n].descending, c.tags[n].descending);
      EXPECT_EQ(made[n].unique, c.tags[n].unique);
    }
  }
}

TEST_F(IndexPolicyTest, UnpairedLastLineIsVerifiedAsATagWithoutCondition) {
  MakeIndex(table, "TITLE,F,F,TITLE");
  // The list has no second line for its tag. If that tag were dropped or read differently from the
  // one in the file, ciVerifyHeader would find a mismatch and build, and the count would not stay
  // 0.
  dbf.IndexList = {"TITLE,F,F,TITLE"};
  dbf.CreateIndex = ciVerifyHeader;
  int builds = 0;
  dbf.OnBeforeMakeIndex = [&](const std::string&, bool&) { ++builds; };
  dbf.Open();
  EXPECT_EQ(builds, 0) << "the file's tags are the list's";
  EXPECT_EQ(Titles(dbf), kInTitleOrder);
}

}  // namespace
}  // namespace sorvel
