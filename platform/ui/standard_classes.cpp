// standard_classes: the published properties and events of the platform's own classes, as stored
// forms name them.
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/form_classes.h"
#include "platform/ui/grid.h"
#include "platform/ui/std_controls.h"

namespace sorvel {
namespace {

// Describes the platform's classes to the form reader: under each class name, the property and
// event names a stored form may use and what each does to the object. The tables turn enum names
// written in a form into values, and the Register functions chain entries onto
// RegisterComponentClass, with small lambdas that pass the value on to the object. Inherits builds
// a class on its base's entries, so the properties shared by controls are listed once, at
// TControl. RegisterStandardClasses runs the groups, bases ahead of the classes built on them, and
// must be called before a form naming these classes is read.
const EnumNames<TAlign> kAlignNames = {
    {"alNone", alNone}, {"alTop", alTop},     {"alBottom", alBottom},
    {"alLeft", alLeft}, {"alRight", alRight}, {"alClient", alClient},
};

const EnumNames<TAnchorKind> kAnchorNames = {
    {"akLeft", akLeft}, {"akTop", akTop}, {"akRight", akRight}, {"akBottom", akBottom}};

// Used for the Alignment of both TLabel and TPanel.
const EnumNames<TAlignment> kAlignmentNames = {
    {"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify}, {"taCenter", taCenter}};

// The fs prefix is shared with kFormStyleNames, but these are values of a different enum: fsBold
// belongs to a font's Style, fsNormal to a form's FormStyle.
const EnumNames<TFontStyle> kFontStyleNames = {
    {"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}};

const EnumNames<TFontPitch> kPitchNames = {
    {"fpDefault", fpDefault}, {"fpVariable", fpVariable}, {"fpFixed", fpFixed}};

// Forms, panels and grids all read their BorderStyle through this table, so a change to it affects
// the three of them.
const EnumNames<TFormBorderStyle> kBorderStyleNames = {
    {"bsNone", bsNone},         {"bsSingle", bsSingle},         {"bsSizeable", bsSizeable},
    {"bsDialog", bsDialog},     {"bsToolWindow", bsToolWindow}, {"bsSizeToolWin", bsSizeToolWin},
};

const EnumNames<TBorderIcon> kBorderIconNames = {
    {"biSystemMenu", biSystemMenu}, {"biMinimize", biMinimize}, {"biMaximize", biMaximize}, {"biHelp", biHelp}};

const EnumNames<TFormStyle> kFormStyleNames = {
    {"fsNormal", fsNormal}, {"fsMDIChild", fsMDIChild}, {"fsMDIForm", fsMDIForm}, {"fsStayOnTop", fsStayOnTop}};

const EnumNames<TPosition> kPositionNames = {
    {"poDesigned", poDesigned},           {"poDefault", poDefault},
    {"poDefaultPosOnly", poDefaultPosOnly}, {"poDefaultSizeOnly", poDefaultSizeOnly},
    {"poScreenCenter", poScreenCenter},   {"poDesktopCenter", poDesktopCenter},
    {"poMainFormCenter", poMainFormCenter}, {"poOwnerFormCenter", poOwnerFormCenter},
};

// Serves both BevelInner and BevelOuter of TPanel.
const EnumNames<TPanelBevel> kBevelNames = {
    {"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised}, {"bvSpace", bvSpace}};

const EnumNames<TScrollStyle> kScrollStyleNames = {
    {"ssNone", ssNone}, {"ssHorizontal", ssHorizontal}, {"ssVertical", ssVertical}, {"ssBoth", ssBoth}};

// Must be kept in step with TGridOption: each of its values has an entry here, and a new option
// needs one too before a stored form can name it.
const EnumNames<TGridOption> kGridOptionNames = {
    {"goFixedVertLine", goFixedVertLine}, {"goFixedHorzLine", goFixedHorzLine},
    {"goVertLine", goVertLine},           {"goHorzLine", goHorzLine},
    {"goRangeSelect", goRangeSelect},     {"goDrawFocusSelected", goDrawFocusSelected},
    {"goRowSizing", goRowSizing},         {"goColSizing", goColSizing},
    {"goRowMoving", goRowMoving},         {"goColMoving", goColMoving},
    {"goEditing", goEditing},             {"goTabs", goTabs},
    {"goRowSelect", goRowSelect},         {"goAlwaysShowEditor", goAlwaysShowEditor},
    {"goThumbTracking", goThumbTracking},
};

// TFont is not marked Creatable, since a font is not a component of its own in a form: the reader
// reaches it through the Font sub-object of a control, and these setters then work on that
// control's font.
void RegisterFont() {
  RegisterComponentClass<TFont>("TFont")
      .String("Name", [](TFont& f, const std::string& v) { f.SetName(v); })
      .Integer("Height", [](TFont& f, int v) { f.SetHeight(v); })
      .Integer("Size", [](TFont& f, int v) { f.SetSize(v); })
      .Color("Color", [](TFont& f, TColor v) { f.SetColor(v); })
      .Set<TFontStyle>("Style", [](TFont& f, TFontStyles v) { f.SetStyle(v); }, kFontStyleNames)
      .Enum<TFontPitch>("Pitch", [](TFont& f, TFontPitch v) { f.SetPitch(v); }, kPitchNames)
      .Custom("Charset", [](TFont& f, const FormValue& v, FormReader&) {
        // Written as a number or as a name such as DEFAULT_CHARSET; only the number is kept.
        if (v.kind == FormValue::Kind::kInteger) f.SetCharset(static_cast<int>(v.integer));
      });
}

// The common base of the visual classes below, which take these entries over through Inherits. The
// lambdas receive a TControl reference, so they work on any derived control, and an entry added
// here reaches all of those classes. Ignored entries carry no setter: the name is listed, but its
// stored value changes nothing in the control. Events are given as pointers to the control's
// handler members, and OnLoaded ends by calling the control's own Loaded.
void RegisterControl() {
  RegisterComponentClass<TControl>("TControl")
      .Integer("Left", [](TControl& c, int v) { c.SetLeft(v); })
      .Integer("Top", [](TControl& c, int v) { c.SetTop(v); })
      .Integer("Width", [](TControl& c, int v) { c.SetWidth(v); })
      .Integer("Height", [](TControl& c, int v) { c.SetHeight(v); })
      .String("Caption", [](TControl& c, const std::string& v) { c.SetCaption(v); })
      .Color("Color", [](TControl& c, TColor v) { c.SetColor(v); })
      .Boolean("ParentColor", [](TControl& c, bool v) { c.SetParentColor(v); })
      .Boolean("ParentFont", [](TControl& c, bool v) { c.SetParentFont(v); })
      .Boolean("Visible", [](TControl& c, bool v) { c.SetVisible(v); })
      .Boolean("Enabled", [](TControl& c, bool v) { c.SetEnabled(v); })
      .Integer("TabOrder", [](TControl& c, int v) { c.SetTabOrder(v); })
      .Boolean("TabStop", [](TControl& c, bool v) { c.SetTabStop(v); })
      .Enum<TAlign>("Align", [](TControl& c, TAlign v) { c.SetAlign(v); }, kAlignNames)
      .Set<TAnchorKind>("Anchors", [](TControl& c, TAnchors v) { c.SetAnchors(v); }, kAnchorNames)
      .String("Hint", [](TControl& c, const std::string& v) { c.Hint = v; })
      .Boolean("ShowHint", [](TControl& c, bool v) { c.ShowHint = v; })
      .SubObject<TFont>("Font", [](TControl& c) -> TFont& { return c.Font(); })
      .Ignored("Ctl3D")
      .Ignored("ParentCtl3D")
      .Ignored("ParentShowHint")
      .Ignored("DragCursor")
      .Ignored("DragMode")
      .Ignored("Cursor")
      .Ignored("HelpContext")
      .Ignored("PopupMenu")
      .Event("OnClick", &TControl::OnClick)
      .Event("OnDblClick", &TControl::OnDblClick)
      .Event("OnEnter", &TControl::OnEnter)
      .Event("OnExit", &TControl::OnExit)
      .Event("OnKeyDown", &TControl::OnKeyDown)
      .Event("OnKeyUp", &TControl::OnKeyUp)
      .Event("OnKeyPress", &TControl::OnKeyPress)
      .Event("OnMouseDown", &TControl::OnMouseDown)
      .Event("OnMouseUp", &TControl::OnMouseUp)
      .Event("OnMouseMove", &TControl::OnMouseMove)
      .OnLoaded([](TControl& c) { c.Loaded(); });
}

// Adds the window properties to those of TControl. ClientWidth and ClientHeight have their own
// setters beside the inherited Width and Height, as the client area excludes the window's frame.
// Position is a plain member, so assigning it only stores the value. TForm is not marked Creatable
// here.
void RegisterForm() {
  RegisterComponentClass<TForm>("TForm")
      .Inherits<TControl>()
      .Integer("ClientWidth", [](TForm& f, int v) { f.SetClientWidth(v); })
      .Integer("ClientHeight", [](TForm& f, int v) { f.SetClientHeight(v); })
      .Enum<TFormBorderStyle>("BorderStyle", [](TForm& f, TFormBorderStyle v) { f.SetBorderStyle(v); },
                              kBorderStyleNames)
      .Set<TBorderIcon>("BorderIcons", [](TForm& f, TBorderIcons v) { f.SetBorderIcons(v); },
                        kBorderIconNames)
      .Enum<TFormStyle>("FormStyle", [](TForm& f, TFormStyle v) { f.SetFormStyle(v); }, kFormStyleNames)
      .Enum<TPosition>("Position", [](TForm& f, TPosition v) { f.Position = v; }, kPositionNames)
      .Ignored("PixelsPerInch")
      .Ignored("TextHeight")
      .Ignored("Scaled")
      .Ignored("OldCreateOrder")
      .Ignored("WindowState")
      .Event("OnCreate", &TForm::OnCreate)
      .Event("OnDestroy", &TForm::OnDestroy)
      .Event("OnShow", &TForm::OnShow)
      .Event("OnHide", &TForm::OnHide)
      .Event("OnActivate", &TForm::OnActivate)
      .Event("OnClose", &TForm::OnClose)
      .Event("OnCloseQuery", &TForm::OnCloseQuery);
}

void RegisterStandardControls() {
  RegisterComponentClass<TLabel>("TLabel")
      .Inherits<TControl>()
      .Creatable()
      .Boolean("AutoSize", [](TLabel& l, bool v) { l.SetAutoSize(v); })
      .Boolean("WordWrap", [](TLabel& l, bool v) { l.SetWordWrap(v); })
      .Boolean("Transparent", [](TLabel& l, bool v) { l.SetTransparent(v); })
      .Enum<TAlignment>("Alignment", [](TLabel& l, TAlignment v) { l.SetAlignment(v); }, kAlignmentNames)
      .Ignored("FocusControl")
      .Ignored("ShowAccelChar")
      .Ignored("Layout");
  // Default, Cancel and ModalResult are plain members, written directly without a setter.
  // ModalResult is read as a number, not through a table of names.
  RegisterComponentClass<TButton>("TButton")
      .Inherits<TControl>()
      .Creatable()
      .Boolean("Default", [](TButton& b, bool v) { b.Default = v; })
      .Boolean("Cancel", [](TButton& b, bool v) { b.Cancel = v; })
      .Integer("ModalResult", [](TButton& b, int v) { b.ModalResult = v; });
  // BorderStyle goes through the form's enum and table, while the two bevels use their own;
  // BevelWidth and BorderWidth are separate numbers with separate setters.
  RegisterComponentClass<TPanel>("TPanel")
      .Inherits<TControl>()
      .Creatable()
      .Enum<TPanelBevel>("BevelInner", [](TPanel& p, TPanelBevel v) { p.SetBevelInner(v); }, kBevelNames)
      .Enum<TPanelBevel>("BevelOuter", [](TPanel& p, TPanelBevel v) { p.SetBevelOuter(v); }, kBevelNames)
      .Integer("BevelWidth", [](TPanel& p, int v) { p.SetBevelWidth(v); })
      .Integer("BorderWidth", [](TPanel& p, int v) { p.SetBorderWidth(v); })
      .Enum<TFormBorderStyle>("BorderStyle", [](TPanel& p, TFormBorderStyle v) { p.SetBorderStyle(v); },
                              kBorderStyleNames)
      .Enum<TAlignment>("Alignment", [](TPanel& p, TAlignment v) { p.SetAlignment(v); }, kAlignmentNames);
}

// The grid entries sit on TCustomGrid, which is not Creatable, so that derived grids can share
// them. For a TDrawGrid stored with ColCount = 8 and DefaultColWidth = 80, the inherited entries
// call SetColCount(8) and SetDefaultColWidth(80) on it through the base reference. Options passes
// the whole set read from the form to SetOptions, not one option at a time. Scroll position and
// current cell have no entry here.
void RegisterGrids() {
  RegisterComponentClass<TCustomGrid>("TCustomGrid")
      .Inherits<TControl>()
      .Integer("ColCount", [](TCustomGrid& g, int v) { g.SetColCount(v); })
      .Integer("RowCount", [](TCustomGrid& g, int v) { g.SetRowCount(v); })
      .Integer("FixedCols", [](TCustomGrid& g, int v) { g.SetFixedCols(v); })
      .Integer("FixedRows", [](TCustomGrid& g, int v) { g.SetFixedRows(v); })
      .Integer("DefaultColWidth", [](TCustomGrid& g, int v) { g.SetDefaultColWidth(v); })
      .Integer("DefaultRowHeight", [](TCustomGrid& g, int v) { g.SetDefaultRowHeight(v); })
      .Integer("GridLineWidth", [](TCustomGrid& g, int v) { g.SetGridLineWidth(v); })
      .Color("FixedColor", [](TCustomGrid& g, TColor v) { g.SetFixedColor(v); })
      .Boolean("DefaultDrawing", [](TCustomGrid& g, bool v) { g.DefaultDrawing = v; })
      .Set<TGridOption>("Options", [](TCustomGrid& g, TGridOptions v) { g.SetOptions(v); }, kGridOptionNames)
      .Enum<TScrollStyle>("ScrollBars", [](TCustomGrid& g, TScrollStyle v) { g.SetScrollBars(v); },
                          kScrollStyleNames)
      .Enum<TFormBorderStyle>("BorderStyle", [](TCustomGrid& g, TFormBorderStyle v) { g.SetBorderStyle(v); },
                              kBorderStyleNames)
      .Event("OnTopLeftChanged", &TCustomGrid::OnTopLeftChanged)
      .Event("OnColumnMoved", &TCustomGrid::OnColumnMoved)
      .Event("OnSelectCell", &TCustomGrid::OnSelectCell);
  // Adds only creation and the drawing event. Its other properties come in two steps, from
  // TCustomGrid and, through that, from TControl.
  RegisterComponentClass<TDrawGrid>("TDrawGrid")
      .Inherits<TCustomGrid>()
      .Creatable()
      .Event("OnDrawCell", &TDrawGrid::OnDrawCell);
}

// Names for the VisibleButtons set of TDBNavigator; a button needs an entry here before a form can
// list it.
const EnumNames<TNavigateBtn> kNavigateButtonNames = {
    {"nbFirst", nbFirst}, {"nbPrior", nbPrior},   {"nbNext", nbNext},     {"nbLast", nbLast},
    {"nbInsert", nbInsert}, {"nbDelete", nbDelete}, {"nbEdit", nbEdit},   {"nbPost", nbPost},
    {"nbCancel", nbCancel}, {"nbRefresh", nbRefresh},
};

// A form names its data source and the dataset behind it; datasets register their own classes
// on top of TDataSet.
void RegisterDataAccess() {
  // Registered without properties of its own: it gives the dataset classes a base to build on and
  // the DataSet reference below a known type.
  RegisterComponentClass<TDataSet>("TDataSet");
  // Not built on TControl, so none of the control properties apply. Its Enabled is the data
  // source's own switch and has nothing to do with the one registered for controls.
  RegisterComponentClass<TDataSource>("TDataSource")
      .Creatable()
      .Reference<TDataSet>("DataSet", [](TDataSource& s, TDataSet* d) { s.SetDataSet(d); })
      .Boolean("AutoEdit", [](TDataSource& s, bool v) { s.AutoEdit = v; })
      .Boolean("Enabled", [](TDataSource& s, bool v) { s.SetEnabled(v); });
}

// Depends on TDataSource for its DataSource reference, which is why the data access classes are
// registered first. Hints is a list of strings handed over whole, separate from the single Hint
// inherited from TControl. OnClick is listed here as well as for TControl; this entry is taken
// from TDBNavigator, so both places need a look when click handling changes.
void RegisterNavigator() {
  RegisterComponentClass<TDBNavigator>("TDBNavigator")
      .Inherits<TControl>()
      .Creatable()
      .Reference<TDataSource>("DataSource", [](TDBNavigator& n, TDataSource* s) { n.SetDataSource(s); })
      .Set<TNavigateBtn>("VisibleButtons", [](TDBNavigator& n, TButtonSet v) { n.SetVisibleButtons(v); },
                         kNavigateButtonNames)
      .Boolean("ConfirmDelete", [](TDBNavigator& n, bool v) { n.ConfirmDelete = v; })
      .Strings("Hints", [](TDBNavigator& n, const std::vector<std::string>& v) { n.SetHints(v); })
      .Ignored("Flat")
      .Ignored("Orientation")
      .Event("OnClick", &TDBNavigator::OnClick)
      .Event("BeforeAction", &TDBNavigator::BeforeAction);
}

}  // namespace

// May be called any number of times, from any place that needs the classes: only the first
// completed call does the work.
void RegisterStandardClasses() {
  // The initialiser of a function-local static runs once, and a second thread arriving meanwhile
  // waits for it. If a step throws, the static stays uninitialised and the next call starts over
  // from RegisterFont, repeating the steps that had succeeded.
  static const bool registered = [] {
    RegisterFont();
    // Runs after the font, which it refers to as a sub-object, and before the groups that inherit
    // from TControl. A new group belongs after the bases it names.
    RegisterControl();
    RegisterForm();
    RegisterStandardControls();
    RegisterGrids();
    RegisterDataAccess();
    RegisterNavigator();
    return true;
  }();
  (void)registered;
}

}  // namespace sorvel
