// grid_classes: the published properties and events of the grid, its columns and titles, as
// stored forms name them; and the data source the grid's DataSource refers to.
#include "components/sv_grid.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/form_classes.h"

namespace sorvel {

namespace {

// Maps the names in a stored form to the setters and events of the grid's classes. The tables here
// turn enumerator words into values, and the Register functions pair a property name with a lambda
// that applies the value. Column and title values go through the ordinary setters, so loading a
// value marks it by the same rules as setting it in a program. RegisterSvGridClasses is the way in
// and runs the steps in order, from the standard classes up to the grid.
const EnumNames<TAlignment> kAlignmentNames = {
    {"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify}, {"taCenter", taCenter}};

const EnumNames<TSvColumnButtonStyle> kButtonStyleNames = {
    {"cbsAuto", cbsAuto}, {"cbsEllipsis", cbsEllipsis}, {"cbsNone", cbsNone}};

// These styles are the ones kBoxStyles in boolean_box.cpp can draw. A style added only here would
// load, but StyleOf would fall back to the look of bbCheckBox.
const EnumNames<TSvBooleanBox> kBooleanBoxNames = {
    {"bbCheckBox", bbCheckBox},     {"bbCheckMark", bbCheckMark}, {"bbText", bbText},
    {"bbFillBox", bbFillBox},       {"bbFillBoxRed", bbFillBoxRed}, {"bbRButton", bbRButton},
    {"bbRButtonRed", bbRButtonRed}, {"bbDot", bbDot},             {"bbDotRed", bbDotRed},
};

// Options is a set property: the named members are gathered into one TSvGridOptions, and
// SetOptions gets them together.
const EnumNames<TSvGridOption> kOptionNames = {
    {"dgEditing", dgEditing},
    {"dgAlwaysShowEditor", dgAlwaysShowEditor},
    {"dgTitles", dgTitles},
    {"dgIndicator", dgIndicator},
    {"dgColumnResize", dgColumnResize},
    {"dgColLines", dgColLines},
    {"dgRowLines", dgRowLines},
    {"dgTabs", dgTabs},
    {"dgRowSelect", dgRowSelect},
    {"dgAlwaysShowSelection", dgAlwaysShowSelection},
    {"dgConfirmDelete", dgConfirmDelete},
    {"dgConfirmRestore", dgConfirmRestore},
};

// The data access classes may already be registered by the dataset layer; a form needs them to
// name a data source and its dataset.
void RegisterDataAccessClasses() {
  // The lookup goes by type, so a registration made elsewhere stays in force with its own
  // properties. TDataSet is not marked Creatable here; it is registered for the data source to
  // refer to.
  if (!FindComponentClass(std::type_index(typeid(TDataSet)))) {
    RegisterComponentClass<TDataSet>("TDataSet");
  }
  if (!FindComponentClass(std::type_index(typeid(TDataSource)))) {
    RegisterComponentClass<TDataSource>("TDataSource")
        .Creatable()
        .Reference<TDataSet>("DataSet", [](TDataSource& s, TDataSet* d) { s.SetDataSet(d); })
        .Boolean("AutoEdit", [](TDataSource& s, bool v) { s.AutoEdit = v; })
        .Boolean("Enabled", [](TDataSource& s, bool v) { s.SetEnabled(v); });
  }
}

void RegisterColumns() {
  // Font is a sub-object: the form changes the title's own font through the reference, and its
  // OnChange marks cvTitleFont.
  RegisterComponentClass<TSvColumnTitle>("TSvColumnTitle")
      .Enum<TAlignment>("Alignment", [](TSvColumnTitle& t, TAlignment v) { t.SetAlignment(v); },
                        kAlignmentNames)
      .String("Caption", [](TSvColumnTitle& t, const std::string& v) { t.SetCaption(v); })
      .Color("Color", [](TSvColumnTitle& t, TColor v) { t.SetColor(v); })
      .SubObject<TFont>("Font", [](TSvColumnTitle& t) -> TFont& { return t.Font(); });
  // SetFieldName skips the field search while the grid is loading; the column finds its field
  // later through Field(). PickList is replaced as a whole, not added to.
  RegisterComponentClass<TSvColumn>("TSvColumn")
      .Enum<TAlignment>("Alignment", [](TSvColumn& c, TAlignment v) { c.SetAlignment(v); },
                        kAlignmentNames)
      .Enum<TSvColumnButtonStyle>(
          "ButtonStyle", [](TSvColumn& c, TSvColumnButtonStyle v) { c.SetButtonStyle(v); },
          kButtonStyleNames)
      .Color("Color", [](TSvColumn& c, TColor v) { c.SetColor(v); })
      .Integer("DropDownRows", [](TSvColumn& c, int v) { c.SetDropDownRows(v); })
      .String("FieldName", [](TSvColumn& c, const std::string& v) { c.SetFieldName(v); })
      .SubObject<TFont>("Font", [](TSvColumn& c) -> TFont& { return c.Font(); })
      .Strings("PickList",
               [](TSvColumn& c, const std::vector<std::string>& v) { c.PickList() = v; })
      .Boolean("ReadOnly", [](TSvColumn& c, bool v) { c.SetReadOnly(v); })
      .SubObject<TSvColumnTitle>("Title", [](TSvColumn& c) -> TSvColumnTitle& { return c.Title(); })
      .Integer("Width", [](TSvColumn& c, int v) { c.SetWidth(v); });
}

void RegisterGrid() {
  // Columns are cleared before the stored ones are added, so loading replaces the list. Add makes
  // plain columns, not pass-through ones, and one stored column is therefore enough for Customized
  // to be true. The layout is not redone for each of them, since the collection stays quiet while
  // the grid is loading.
  RegisterComponentClass<TCustomSvGrid>("TCustomSvGrid")
      .Inherits<TCustomGrid>()
      .Boolean("AutoAppend", [](TCustomSvGrid& g, bool v) { g.AutoAppend = v; })
      .Enum<TSvBooleanBox>("BooleanBox", [](TCustomSvGrid& g, TSvBooleanBox v) { g.SetBooleanBox(v); },
                           kBooleanBoxNames)
      .Collection<TSvColumn>(
          "Columns", [](TCustomSvGrid& g) { g.Columns().Clear(); },
          [](TCustomSvGrid& g) -> TSvColumn& { return g.Columns().Add(); })
      .Reference<TDataSource>("DataSource",
                              [](TCustomSvGrid& g, TDataSource* s) { g.SetDataSource(s); })
      .Boolean("DefaultDrawing", [](TCustomSvGrid& g, bool v) { g.DefaultDrawing = v; })
      .Boolean("DepressDisabled", [](TCustomSvGrid& g, bool v) { g.SetDepressDisabled(v); })
      .Integer("FixedColumns", [](TCustomSvGrid& g, int v) { g.SetFixedColumns(v); })
      .Set<TSvGridOption>("Options", [](TCustomSvGrid& g, TSvGridOptions v) { g.SetOptions(v); },
                          kOptionNames)
      .Boolean("ReadOnly", [](TCustomSvGrid& g, bool v) { g.SetReadOnly(v); })
      .SubObject<TFont>("TitleFont", [](TCustomSvGrid& g) -> TFont& { return g.TitleFont(); })
      .Strings("savedColumns",
               [](TCustomSvGrid& g, const std::vector<std::string>& v) { g.ReadSavedColumns(v); })
      .Event("OnCellClick", &TCustomSvGrid::OnCellClick)
      .Event("OnTitleClick", &TCustomSvGrid::OnTitleClick)
      .Event("OnDepressTitle", &TCustomSvGrid::OnDepressTitle)
      .Event("OnChangeColorsEvent", &TCustomSvGrid::OnChangeColorsEvent)
      .Event("OnColEnter", &TCustomSvGrid::OnColEnter)
      .Event("OnColExit", &TCustomSvGrid::OnColExit)
      .Event("OnCornerLeftClick", &TCustomSvGrid::OnCornerLeftClick)
      .Event("OnCornerRightClick", &TCustomSvGrid::OnCornerRightClick)
      .Event("OnIndicatorClick", &TCustomSvGrid::OnIndicatorClick)
      .Event("OnDefineFieldMap", &TCustomSvGrid::OnDefineFieldMap)
      .Event("OnDrawDataCell", &TCustomSvGrid::OnDrawDataCell)
      .Event("OnDrawColumnCell", &TCustomSvGrid::OnDrawColumnCell);
  // The properties sit on the base class, which is not Creatable; a form creates this one, which
  // inherits them.
  RegisterComponentClass<TSvGrid>("TSvGrid").Inherits<TCustomSvGrid>().Creatable();
}

}  // namespace

void RegisterSvGridClasses() {
  // A static local is initialised once, so later calls register nothing again.
  static const bool registered = [] {
    RegisterStandardClasses();
    RegisterDataAccessClasses();
    RegisterColumns();
    RegisterGrid();
    return true;
  }();
  (void)registered;
}

}  // namespace sorvel
