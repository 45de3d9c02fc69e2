// The stored-form reader: the text format, components with their properties, nesting, references,
// string lists, collections, events bound by name, and the errors a bad form gives.
#include <gtest/gtest.h>

#include <QTest>

#include "platform/ui/std_controls.h"
#include "ui_test_support.h"

namespace sorvel {
namespace {

// A component that is no widget, as data components are.
struct TTestItem {
  std::string Name;
  int Value = 0;
};

struct TTestSource {
  std::vector<std::string> Lines;
  TControl* Control = nullptr;
  std::vector<TTestItem> Items;
  double Ratio = 0;
  bool loaded = false;
  TNotifyEvent OnChange;
};

// Each TForm1 constructor calls this, but the function-local static runs the lambda just once per
// process, so no class is registered twice.
void RegisterTestClasses() {
  static const bool done = [] {
    RegisterStandardClasses();
    RegisterComponentClass<TTestItem>("TTestItem")
        .String("Name", [](TTestItem& i, const std::string& v) { i.Name = v; })
        .Integer("Value", [](TTestItem& i, int v) { i.Value = v; });
    // Creatable is set here and not for TTestItem, which the form text makes only as an entry of
    // Items. The collection takes two callbacks, one that empties the list and one that appends an
    // entry and returns a reference to it. That reference lasts only until the next emplace_back
    // may move the vector, so an entry has to be filled before another is added.
    RegisterComponentClass<TTestSource>("TTestSource")
        .Creatable()
        .Strings("Lines", [](TTestSource& s, const std::vector<std::string>& v) { s.Lines = v; })
        .Reference<TControl>("Control", [](TTestSource& s, TControl* c) { s.Control = c; })
        .Float("Ratio", [](TTestSource& s, double v) { s.Ratio = v; })
        .Collection<TTestItem>("Items", [](TTestSource& s) { s.Items.clear(); },
                               [](TTestSource& s) -> TTestItem& { return s.Items.emplace_back(); })
        .Event("OnChange", &TTestSource::OnChange)
        .OnLoaded([](TTestSource& s) { s.loaded = true; });
    return true;
  }();
  (void)done;
}

class TForm1 : public TForm {
 public:
  // Names are tied to members here, before a form is read: Field gives the reader a pointer to
  // fill when it meets an object of that name, and Handler gives it a method that an event
  // property can name. A name missing from the handlers makes the read fail, as the "unknown
  // handler" case below shows.
  TForm1() {
    RegisterTestClasses();
    SetFormClassName("TForm1");
    Field("Button1", Button1);
    Field("Panel1", Panel1);
    Field("Label1", Label1);
    Handler("Button1Click", this, &TForm1::Button1Click);
    Handler("FormCreate", this, &TForm1::FormCreate);
    Handler("SourceChange", this, &TForm1::SourceChange);
  }
  TButton* Button1 = nullptr;
  TPanel* Panel1 = nullptr;
  TLabel* Label1 = nullptr;
  int clicks = 0;
  int creates = 0;
  TControl* last_sender = nullptr;

  void Button1Click(TControl* Sender) {
    ++clicks;
    last_sender = Sender;
  }
  void FormCreate(TControl*) { ++creates; }
  void SourceChange(TControl*) {}
};

// One form that covers most of the reader's features. The label's caption joins quoted pieces, a
// doubled quote, the character code #32 and a continuation after +, giving "It's shown here".
// Panel1 holds a nested button, and Source1 is no widget but refers to Panel1 by name.
constexpr const char* kForm = R"(object Form1: TForm1
  Left = 195
  Top = 74
  Width = 435
  Height = 351
  Caption = 'Form1'
  Font.Color = clWindowText
  Font.Height = -13
  Font.Name = 'System'
  Font.Style = []
  PixelsPerInch = 96
  OnCreate = FormCreate
  object Label1: TLabel
    Left = 56
    Top = 2
    Width = 345
    Height = 21
    AutoSize = False
    Caption = 'It''s'#32'shown' +
      ' here'
    WordWrap = True
  end
  object Panel1: TPanel
    Left = 10
    Top = 30
    Width = 200
    Height = 100
    BevelOuter = bvLowered
    Color = clAqua
    TabOrder = 1
    object Button1: TButton
      Left = 16
      Top = 20
      Width = 120
      Height = 25
      Caption = 'Disable "OwnerDraw"'
      Font.Style = [fsBold, fsItalic]
      OnClick = Button1Click
      TabOrder = 0
    end
  end
  object Source1: TTestSource
    Control = Panel1
    Ratio = 1.5
    Lines.Strings = (
      'title, C, 20, 0'
      'year, N, 4, 0')
    Items = <
      item
        Name = 'first'
        Value = $10
      end
      item
        Name = 'second'
        Value = -3
      end>
    OnChange = SourceChange
  end
end
)";

TEST(FormReader, BuildsComponentsWithTheirProperties) {
  TForm1 form;
  form.ReadStoredForm(kForm);
  EXPECT_EQ(form.Name(), "Form1");
  EXPECT_EQ(form.Caption(), "Form1");
  EXPECT_EQ(form.windowTitle().toStdString(), "Form1");
  // TRect serves here only to compare four numbers at once; its last two hold the width and
  // height, not the right and bottom edges.
  EXPECT_EQ((TRect{form.Left(), form.Top(), form.Width(), form.Height()}), (TRect{195, 74, 435, 351}));
  EXPECT_EQ(form.Font().Name(), "System");
  EXPECT_EQ(form.Font().Height(), -13);
  // OnCreate is itself a property in the text, so a count of one shows that it was bound by the
  // reader and then fired exactly once.
  EXPECT_EQ(form.creates, 1);

  ASSERT_NE(form.Label1, nullptr);
  EXPECT_EQ(form.Label1->Caption(), "It's shown here");
  EXPECT_TRUE(form.Label1->WordWrap());
  EXPECT_EQ(form.Label1->Width(), 345) << "no auto size";
  EXPECT_EQ(form.Label1->Font().Name(), "System") << "the form's font, through ParentFont";

  ASSERT_NE(form.Button1, nullptr);
  ASSERT_NE(form.Panel1, nullptr);
  EXPECT_EQ(form.Button1->parentWidget(), form.Panel1);
  EXPECT_EQ(form.Panel1->BevelOuter(), bvLowered);
  EXPECT_EQ(form.Panel1->Color(), clAqua);
  EXPECT_EQ(form.Button1->Caption(), "Disable \"OwnerDraw\"");
  EXPECT_EQ(form.Button1->Font().Style(), (TFontStyles{fsBold, fsItalic}));
  // Button1 sets only Font.Style. That is enough to end ParentFont, yet the name checked next is
  // still the form's "System", so a font of its own starts from the parent's values.
  EXPECT_FALSE(form.Button1->ParentFont());
  EXPECT_EQ(form.Button1->Font().Name(), "System");
  EXPECT_FALSE(form.Button1->Loading());

  // The text calls it Source1; the lower-case lookup checks that component names ignore case.
  auto* source = form.FindComponentAs<TTestSource>("source1");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->Control, form.Panel1);
  EXPECT_EQ(source->Lines, (std::vector<std::string>{"title, C, 20, 0", "year, N, 4, 0"}));
  ASSERT_EQ(source->Items.size(), 2u);
  EXPECT_EQ(source->Items[0].Name, "first");
  // $10 in the text is hexadecimal, hence 16.
  EXPECT_EQ(source->Items[0].Value, 16);
  EXPECT_EQ(source->Items[1].Value, -3);
  EXPECT_DOUBLE_EQ(source->Ratio, 1.5);
  EXPECT_TRUE(source->loaded);
  EXPECT_TRUE(static_cast<bool>(source->OnChange));
}

TEST(FormReader, BindsEventsToTheFormsHandlers) {
  TForm1 form;
  form.ReadStoredForm(kForm);
  // The form is shown so that the button can take focus and receive real input events.
  form.show();
  const QPoint centre(form.Button1->Width() / 2, form.Button1->Height() / 2);
  QTest::mouseClick(form.Button1, Qt::LeftButton, {}, centre);
  EXPECT_EQ(form.clicks, 1);
  EXPECT_EQ(form.last_sender, form.Button1);
  // Space presses a button that has the focus, so the handler is reached a second time by way of
  // the keyboard.
  form.Button1->SetFocus();
  QTest::keyClick(form.Button1, Qt::Key_Space);
  EXPECT_EQ(form.clicks, 2);
  form.hide();
}

TEST(FormReader, RejectsBadFormsNamingTheLine) {
  struct Case { const char* what; const char* text; const char* message; };
  const Case cases[] = {
      {"unknown property", "object Form1: TForm1\n  Left = 1\n  Lefty = 2\nend\n",
       "line 3: Property Lefty does not exist in TForm"},
      {"unknown class", "object Form1: TForm1\n  object B: TFancyButton\n  end\nend\n",
       "line 2: Class TFancyButton not found"},
      {"unknown handler",
       "object Form1: TForm1\n  object Button1: TButton\n    OnClick = Button1Clik\n  end\nend\n",
       "line 3: Handler Button1Clik not found"},
      {"handler of another type",
       "object Form1: TForm1\n  object Button1: TButton\n    OnKeyDown = Button1Click\n  end\nend\n",
       "line 3: Handler Button1Click does not fit OnKeyDown"},
      {"value of another type", "object Form1: TForm1\n\n  Left = 'ten'\nend\n",
       "line 3: Invalid property value for Left"},
      {"unknown enumeration name",
       "object Form1: TForm1\n  object P: TPanel\n    BevelOuter = bvShiny\n  end\nend\n",
       "line 3: Invalid property value bvShiny for BevelOuter"},
      {"missing end", "object Form1: TForm1\n  object P: TPanel\n    Left = 1\nend\n",
       "line 1: Object Form1 has no end"},
      {"duplicate name",
       "object Form1: TForm1\n  object P: TPanel\n  end\n  object p: TPanel\n  end\nend\n",
       "line 4: A component named p already exists"},
      {"missing reference", "object Form1: TForm1\n  object S: TTestSource\n    Control = Nowhere\n  end\nend\n",
       "line 3: Component Nowhere not found"},
      {"reference of another type",
       "object Form1: TForm1\n  object S: TTestSource\n  end\n  object T: TTestSource\n    Control = S\n  end\nend\n",
       "line 5: S cannot be assigned to Control"},
      {"control inside a component",
       "object Form1: TForm1\n  object S: TTestSource\n    object B: TButton\n    end\n  end\nend\n",
       "line 3: B cannot be placed on S"},
      {"another form class", "object Form2: TForm2\nend\n", "line 1: The stored form is of class TForm2"},
      {"field of another class", "object Form1: TForm1\n  object Button1: TPanel\n  end\nend\n",
       "line 2: Field Button1 cannot hold a TPanel"},
      {"sub-property of a value", "object Form1: TForm1\n  Left.Size = 3\nend\n",
       "line 2: Property Left has no property Size"},
      {"unterminated string", "object Form1: TForm1\n  Caption = 'abc\nend\n", "line 2: Unterminated string"},
      {"bad set", "object Form1: TForm1\n  Font.Style = [fsBold fsItalic]\nend\n", "line 2: Expected , or ]"},
      {"text after the end", "object Form1: TForm1\nend\nobject\n", "line 3: Text after the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh form for each case, so that components left by a read that failed halfway can't
    // affect the next one.
    TForm1 form;
    try {
      form.ReadStoredForm(c.text);
      ADD_FAILURE() << "no error";
    } catch (const EFormError& e) {
      // The message is searched for as a part of what(), so text around it doesn't matter. An
      // exception of another type isn't caught here and fails the test.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(FormText, ReadsEveryKindOfValue) {
  // No classes are needed for this text, since ParseFormText only builds a tree of names and
  // values; TMain and TInner are never registered.
  const FormObject root = ParseFormText(
      "inherited Main: TMain\n"
      "  A = -13\n  B = $FF\n  C = 2.5E1\n  D = 'x'#13#10'y'\n  E = [a, b]\n  F = []\n"
      "  G = ( 1 'two' three )\n  H = {0AFF\n 10}\n  I.J.K = Other.Name\n"
      "  object Inner: TInner\n  end\n"
      "end\n");
  EXPECT_TRUE(root.inherited);
  EXPECT_EQ(root.name, "Main");
  ASSERT_EQ(root.properties.size(), 9u);
  const auto& p = root.properties;
  EXPECT_EQ(p[0].value.integer, -13);
  EXPECT_EQ(p[1].value.integer, 255);
  EXPECT_DOUBLE_EQ(p[2].value.number, 25.0);
  // #13#10 between the quoted parts gives a carriage return and a line feed inside one string.
  EXPECT_EQ(p[3].value.text, "x\r\ny");
  EXPECT_EQ(p[4].value.names, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(p[5].value.names.empty());
  // An empty set has no names, so its kind is what tells it from a value that was never a set.
  EXPECT_EQ(p[5].value.kind, FormValue::Kind::kSet);
  ASSERT_EQ(p[6].value.items.size(), 3u);
  EXPECT_EQ(p[6].value.items[1].text, "two");
  EXPECT_EQ(p[6].value.items[2].kind, FormValue::Kind::kIdentifier);
  // Blanks and line breaks between the hex digits are skipped, so 0AFF and 10 on two lines make
  // three bytes.
  EXPECT_EQ(p[7].value.bytes, (std::vector<uint8_t>{0x0A, 0xFF, 0x10}));
  // A dotted property name is kept whole here and not split into its parts.
  EXPECT_EQ(p[8].name, "I.J.K");
  EXPECT_EQ(p[8].value.text, "Other.Name");
  EXPECT_EQ(p[8].line, 11);
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].line, 12);
}

// Neither text closes what it opens, so EFormError is the right outcome however far the parser
// gets. The point is that 10000 levels, of objects or of lists, must end in that exception and not
// exhaust the stack.
TEST(FormText, DeepNestingIsAnErrorNotACrash) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "object A" + std::to_string(i) + ": TPanel\n";
  EXPECT_THROW(ParseFormText(text), EFormError);
  std::string lists = "object A: TPanel\n  X = " + std::string(10000, '(') + "\nend\n";
  EXPECT_THROW(ParseFormText(lists), EFormError);
}

}  // namespace
}  // namespace sorvel
