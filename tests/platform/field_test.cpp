/*
 * Exercises field objects through a three-row movie dataset held in memory: text and typed access,
 * conversion errors, display settings, validation, write protection, sizes and memo streams. The
 * fixture opens the dataset and puts its first record into the edit state, so a test can write at
 * once; values go into the record buffer and reach the stored row with Post. Tests that need
 * another state call Cancel or Close first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/data/BlobField.h"
#include "platform/data/BooleanField.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/DateTime.h"
#include "platform/data/IntegerField.h"
#include "platform/data/StringField.h"
#include "platform/data/TextConversions.h"
#include "platform/dataset_fixtures.h"

namespace sorvel {
namespace {

using test::Movies;

class FieldTest : public ::testing::Test {
 protected:
  // The format settings are global, so they are reset before and after a test to keep one test's
  // settings from reaching the next. Edit is needed because a plain field refuses writes in the
  // browse state.
  void SetUp() override {
    format_settings = FormatSettings{};
    movies->Open();
    movies->Edit();
  }
  void TearDown() override { format_settings = FormatSettings{}; }
  // The reference lasts as long as the field: closing the dataset destroys its default fields, so
  // a field has to be looked up again after reopening.
  TField& F(const char* name) { return movies->FieldByName(name); }
  std::unique_ptr<test::MemoryDataSet> movies = Movies(3);
};

// Runs the action and gives back the message of an exception of type E. Another exception type
// passes through and fails the test, and an action that throws nothing yields a text that matches
// no expected message.
template <class E>
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const E& e) {
    return e.what();
  }
  return "no error";
}

TEST_F(FieldTest, TextInEveryType) {
  struct Case {
    const char* field;
    const char* text;
    const char* as_string;
    Variant value;
  };
  // Empty text means null for the number, boolean and date fields, while a title keeps an empty
  // string. TITLE has room for 20 characters, so the longer text is cut right after its fourth
  // space.
  const Case cases[] = {
      {"TITLE", "Casablanca", "Casablanca", "Casablanca"},
      {"TITLE", "A title longer than twenty", "A title longer than ", "A title longer than "},
      {"TITLE", "", "", ""},  // an empty text is a value, not null
      {"YEAR", " 1942 ", "1942", 1942},
      {"YEAR", "", "", Variant()},
      {"RATING", "8.25", "8.25", 8.25},
      {"RATING", " ", "", Variant()},
      {"COLOR", "t", "True", true},  // the start of a display value will do
      {"COLOR", "FALSE", "False", false},
      {"COLOR", "", "", Variant()},
      {"PREMIERE", "11/26/1942", "11/26/1942", Variant::FromDateTime(EncodeDate(1942, 11, 26))},
      {"PREMIERE", "", "", Variant()},
      {"PLOT", "Of all the gin joints", "Of all the gin joints", "Of all the gin joints"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- '" + c.text + "'");
    F(c.field).SetText(c.text);
    EXPECT_EQ(F(c.field).AsString(), c.as_string);
    EXPECT_EQ(F(c.field).Value(), c.value);
    EXPECT_EQ(F(c.field).IsNull(), c.value.IsNull());
  }
}

TEST_F(FieldTest, TypedAccessors) {
  F("YEAR").SetAsFloat(1942.6);
  EXPECT_EQ(F("YEAR").AsInteger(), 1943);
  EXPECT_EQ(F("YEAR").AsFloat(), 1943.0);
  F("RATING").SetAsInteger(7);
  EXPECT_EQ(F("RATING").AsString(), "7");
  // A half rounds away from zero: -2.5 becomes -3, not -2.
  F("RATING").SetAsFloat(-2.5);
  EXPECT_EQ(F("RATING").AsInteger(), -3);
  F("TITLE").SetAsInteger(42);
  EXPECT_EQ(F("TITLE").AsInteger(), 42);
  F("TITLE").SetAsString("yes");
  EXPECT_TRUE(F("TITLE").AsBoolean());
  F("TITLE").SetAsDateTime(EncodeDate(2001, 9, 8));
  EXPECT_EQ(F("TITLE").AsString(), "09/08/2001");
  EXPECT_EQ(F("TITLE").AsDateTime(), EncodeDate(2001, 9, 8));
  F("PREMIERE").SetAsDateTime(EncodeDate(1999, 12, 31) + 0.75);  // the time of day goes
  EXPECT_EQ(F("PREMIERE").AsDateTime(), EncodeDate(1999, 12, 31));
  F("COLOR").SetValue(Variant(true));
  EXPECT_TRUE(F("COLOR").AsBoolean());
  F("YEAR").SetValue(Variant(int64_t{1960}));
  EXPECT_EQ(F("YEAR").AsInteger(), 1960);
  // A null reads as 0 or as empty text through the typed accessors, so IsNull is needed to tell it
  // from a stored 0.
  F("YEAR").Clear();
  EXPECT_EQ(F("YEAR").AsInteger(), 0);
  EXPECT_EQ(F("YEAR").AsString(), "");
}

TEST_F(FieldTest, ConversionsThatCannotBeMade) {
  struct Case {
    const char* what;
    std::function<void()> action;
    const char* message;
  };
  // The actions run later, in the loop, on the fixture's current record. 99999999999 is a
  // well-formed number past 2147483647, hence the range message and not the one about invalid
  // text. 1 shifted left by 40 is 1099511627776 and fails the same way.
  const Case cases[] = {
      {"letters into an integer", [&] { F("YEAR").SetAsString("abc"); },
       "'abc' is not a valid integer value"},
      {"integer overflow by text", [&] { F("YEAR").SetAsString("99999999999"); },
       "Value out of range for field 'YEAR'"},
      {"integer overflow by float", [&] { F("YEAR").SetAsFloat(1e12); },
       "Value out of range for field 'YEAR'"},
      {"integer from a value too big", [&] { F("YEAR").SetValue(Variant(int64_t{1} << 40)); },
       "Value out of range for field 'YEAR'"},
      {"not a number", [&] { F("RATING").SetAsFloat(std::nan("")); },
       "Value out of range for field 'RATING'"},
      {"an unknown boolean", [&] { F("COLOR").SetAsString("maybe"); },
       "'maybe' is not a valid boolean value"},
      {"a date of a boolean", [&] { F("COLOR").SetAsDateTime(1); },
       "Cannot access field 'COLOR' as type DateTime"},
      {"a boolean of an integer", [&] { (void)F("YEAR").AsBoolean(); },
       "Cannot access field 'YEAR' as type Boolean"},
      {"a bad date", [&] { F("PREMIERE").SetAsString("02/30/1999"); },
       "'02/30/1999' is not a valid date"},
      {"text that is no number", [&] { (void)F("TITLE").AsInteger(); },
       "'Movie 1' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string message;
    try {
      c.action();
      message = "no error";
    } catch (const std::exception& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message);
  }
  EXPECT_EQ(F("YEAR").AsInteger(), 1951);  // nothing was written by the failures
}

TEST_F(FieldTest, DisplayProperties) {
  EXPECT_EQ(F("TITLE").DisplayLabel(), "TITLE");
  F("TITLE").SetDisplayLabel("Title");
  EXPECT_EQ(F("TITLE").DisplayName(), "Title");
  struct Case {
    const char* field;
    int width;
  };
  // Eleven columns fit -2147483648, five fit False and ten fit a date such as 11/26/1942; the
  // title's 20 equals its size.
  for (const Case& c : {Case{"TITLE", 20}, Case{"YEAR", 11}, Case{"RATING", 10}, Case{"COLOR", 5},
                        Case{"PREMIERE", 10}, Case{"PLOT", 10}}) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(F(c.field).DisplayWidth(), c.width);
  }
  F("YEAR").SetDisplayWidth(4);
  EXPECT_EQ(F("YEAR").DisplayWidth(), 4);

  auto& color = static_cast<TBooleanField&>(F("COLOR"));
  EXPECT_EQ(color.DisplayText(), "True");
  color.SetDisplayValues("Yes;No");
  EXPECT_EQ(color.DisplayText(), "Yes");
  EXPECT_EQ(color.DisplayWidth(), 3);
  // The start of a display value is enough and case is ignored, so n picks No and, further down,
  // ON picks On.
  color.SetAsString("n");
  EXPECT_EQ(color.DisplayText(), "No");
  color.SetDisplayValues("On");  // no ";": the false text is empty
  EXPECT_EQ(color.DisplayText(), "");
  color.SetAsString("ON");
  EXPECT_TRUE(color.AsBoolean());

  // A memo shows a marker instead of its text, in capitals when it has a value and in small
  // letters when it is null.
  EXPECT_EQ(F("PLOT").DisplayText(), "(MEMO)");
  EXPECT_EQ(F("PLOT").Text(), "Plot 1");
  F("PLOT").Clear();
  EXPECT_EQ(F("PLOT").DisplayText(), "(memo)");

  // The display flag is true for DisplayText and false for Text, so one handler serves both.
  // AsString does not go through the handler, which is why it can be called inside.
  F("RATING").OnGetText = [](TField& field, std::string& text, bool display) {
    text = display ? "*" + field.AsString() + "*" : field.AsString();
  };
  F("RATING").OnSetText = [](TField& field, const std::string& text) {
    field.SetAsFloat(StrToFloat(text) * 2);
  };
  F("RATING").SetText("1.5");
  EXPECT_EQ(F("RATING").Text(), "3");
  EXPECT_EQ(F("RATING").DisplayText(), "*3*");
}

TEST_F(FieldTest, ValidationSeesTheNewValueAndCanRefuseIt) {
  std::vector<std::string> log;
  F("YEAR").OnValidate = [&](TField& field) {
    log.push_back("validate " + field.AsString());
    if (field.AsInteger() < 1900) throw EDatabaseError("Too early");
  };
  F("YEAR").OnChange = [&](TField& field) { log.push_back("change " + field.AsString()); };
  F("YEAR").SetAsInteger(1990);
  EXPECT_THROW(F("YEAR").SetAsInteger(1850), EDatabaseError);
  EXPECT_EQ(F("YEAR").AsInteger(), 1990);
  // The dataset validates before it writes and notifies afterwards, so 1850 is logged by the
  // validation but has no change entry.
  EXPECT_EQ(log, (std::vector<std::string>{"validate 1990", "change 1990", "validate 1850"}));
  EXPECT_TRUE(movies->Modified());
}

TEST_F(FieldTest, WritesOutsideEditingAndToReadOnlyFieldsAreRefused) {
  F("YEAR").SetReadOnly(true);
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { F("YEAR").SetAsInteger(2000); }),
            "Field 'YEAR' cannot be modified");
  F("YEAR").SetDisplayLabel("Year");
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { F("YEAR").Clear(); }), "Field 'Year' cannot be modified");
  EXPECT_FALSE(F("YEAR").CanModify());
  EXPECT_TRUE(F("TITLE").CanModify());
  movies->Cancel();
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { F("TITLE").SetAsString("x"); }),
            "Dataset not in edit or insert mode");
  movies->Close();
  EXPECT_EQ(movies->FindField("TITLE"), nullptr);  // default fields go with the closing
}

TEST_F(FieldTest, SizesEachTypeTakes) {
  EXPECT_EQ(ErrorOf<EDatabaseError>([] { TStringField field(0); }), "Invalid field size");
  EXPECT_EQ(ErrorOf<EDatabaseError>([] { TStringField field(kMaxStringSize + 1); }),
            "Invalid field size");
  TIntegerField integer;
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { integer.SetSize(4); }), "Invalid field size");
  integer.SetSize(0);
  TMemoField memo;
  memo.SetSize(10);
  EXPECT_EQ(memo.Size(), 10);
  EXPECT_EQ(TStringField(30).DataSize(), 31);
}

TEST_F(FieldTest, MemoTextGoesThroughTheBlobStream) {
  // Leaves the edit state that SetUp began, so that the dsEdit seen below can come only from the
  // memo write.
  movies->Cancel();
  auto& plot = F("PLOT");
  EXPECT_EQ(plot.AsString(), "Plot 1");
  plot.SetAsString("A new plot");  // a written stream puts the dataset into the edit state
  EXPECT_EQ(movies->State(), dsEdit);
  EXPECT_TRUE(movies->Modified());
  movies->Post();
  // Cell reads the stored row and not the record buffer, so the new text shows up here only after
  // Post.
  EXPECT_EQ(movies->Cell(0, "PLOT"), Variant("A new plot"));
  auto stream = movies->CreateBlobStream(&plot, bmRead);
  stream->Seek(2, soBeginning);
  EXPECT_EQ(stream->ReadAll(), "new plot");
}

}  // namespace
}  // namespace sorvel
