// db_navigator: the navigator bar, its buttons and their glyphs.
#include "platform/ui/db_navigator.h"

#include <QEvent>

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ansi_text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/resources.h"

namespace sorvel {
namespace {

// Builds the navigator's buttons, paints their glyphs and keeps their enabled state in step with
// the dataset. Notifications from the data link arrive at ActiveChanged, DataChanged and
// EditingChanged, which read the dataset's position and state and set the buttons. Clicks take the
// opposite way: a button's OnClick calls BtnClick, which runs the dataset's method between the
// BeforeAction and OnClick events. The glyphs, the default hints and buttons_ are all indexed by
// the value of TNavigateBtn, so the enum and both tables must keep one order.
constexpr int kGlyphHeight = 9;
using Glyph = std::array<const char*, kGlyphHeight>;

// '#' is drawn; every row of a glyph has the same width.
constexpr Glyph kGlyphs[kNavigateButtonCount] = {
    // first
    {"#......#", "#.....##", "#....###", "#...####", "#..#####", "#...####", "#....###", "#.....##",
     "#......#"},
    // prior
    {"....#", "...##", "..###", ".####", "#####", ".####", "..###", "...##", "....#"},
    // next
    {"#....", "##...", "###..", "####.", "#####", "####.", "###..", "##...", "#...."},
    // last
    {"#......#", "##.....#", "###....#", "####...#", "#####..#", "####...#", "###....#", "##.....#",
     "#......#"},
    // insert
    {"...###...", "...###...", "...###...", "#########", "#########", "#########", "...###...",
     "...###...", "...###..."},
    // delete
    {".........", ".........", ".........", "#########", "#########", "#########", ".........",
     ".........", "........."},
    // edit
    {".........", ".........", "....#....", "...###...", "..#####..", ".#######.", "#########",
     ".........", "........."},
    // post
    {"........#", ".......##", "......##.", "#....##..", "##..##...", ".####....", "..##.....",
     "...#.....", "........."},
    // cancel
    {"##.....##", ".##...##.", "..##.##..", "...###...", "...###...", "..##.##..", ".##...##.",
     "##.....##", "........."},
    // refresh
    {"..####.#.", ".#....##.", "#....###.", "#........", "#.......#", "........#", ".###....#",
     ".##....#.", ".#.####.."},
};

// Indexed by TNavigateBtn: nbDelete is 5 and nbEdit is 6, so "Delete record" has to stand before
// "Edit record".
constexpr const char* kDefaultHints[kNavigateButtonCount] = {
    "First record", "Prior record", "Next record", "Last record", "Insert record",
    "Delete record", "Edit record", "Post edit", "Cancel edit", "Refresh data",
};

}  // namespace

TNavButton::TNavButton(TNavigateBtn index, QWidget* parent) : TButton(parent), index_(index) {
  // Without a focus policy a click or Tab does not move the focus to the button.
  SetTabStop(false);
  setFocusPolicy(Qt::NoFocus);
}

// The glyph goes over whatever TButton has painted, so the base call comes first. The width is
// read from the first row and used for all nine. In a button 25 by 25 the glyph of nbFirst, 8
// wide, starts at (25 - 8) / 2 = 8 across and (25 - 9) / 2 = 8 down.
void TNavButton::Paint() {
  TButton::Paint();
  const Glyph& glyph = kGlyphs[static_cast<size_t>(index_)];
  const int width = static_cast<int>(std::char_traits<char>::length(glyph[0]));
  const int left = (Width() - width) / 2;
  const int top = (Height() - kGlyphHeight) / 2;
  const TColor color = Enabled() ? clBlack : clBtnShadow;
  for (int y = 0; y < kGlyphHeight; ++y) {
    for (int x = 0; x < width; ++x) {
      if (glyph[static_cast<size_t>(y)][x] == '#') Canvas().SetPixel(left + x, top + y, color);
    }
  }
}

// Paint picks the glyph's colour from Enabled(), so a change of that state needs a repaint.
void TNavButton::changeEvent(QEvent* event) {
  TButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) update();
}

void TNavDataLink::ActiveChanged() { navigator_.ActiveChanged(); }
// Rechecks just the movement buttons and Delete; the other five depend on the editing state and
// wait for EditingChanged or ActiveChanged.
void TNavDataLink::DataSetChanged() { navigator_.DataChanged(); }
void TNavDataLink::EditingChanged() { navigator_.EditingChanged(); }

TDBNavigator::TDBNavigator(QWidget* parent) : TControl(parent) {
  for (int i = 0; i < kNavigateButtonCount; ++i) {
    const auto index = static_cast<TNavigateBtn>(i);
    auto* button = new TNavButton(index, this);
    // The index is captured by value, so each button passes its own. BtnClick is virtual, so a
    // derived navigator can replace what a click does.
    button->OnClick = [this, index](TControl*) { BtnClick(index); };
    buttons_[static_cast<size_t>(i)] = button;
  }
  // The buttons must exist by now: SetBounds lays them out, and the calls after it go through
  // buttons_ without a null check.
  SetBounds(0, 0, 241, 25);
  ApplyHints();
  LayoutButtons();
  ActiveChanged();
}

// Detaches the link while buttons_ and the child widgets still exist, so that a notification
// raised by the detaching still finds them.
TDBNavigator::~TDBNavigator() { data_link_.SetDataSource(nullptr); }

void TDBNavigator::SetDataSource(TDataSource* source) {
  data_link_.SetDataSource(source);
  // With an inactive link the buttons are switched off here, whether or not the link has reported
  // a change.
  if (!data_link_.Active()) ActiveChanged();
}

void TDBNavigator::SetVisibleButtons(TButtonSet buttons) {
  visible_buttons_ = buttons * kAllNavigateButtons;
  LayoutButtons();
}

void TDBNavigator::SetHints(const std::vector<std::string>& hints) {
  hints_ = hints;
  ApplyHints();
}

// Hints beyond the tenth are ignored. With the hints {"", "Back"} the first button keeps "First
// record", the second gets "Back" and the rest keep their defaults.
void TDBNavigator::ApplyHints() {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const bool own = i < hints_.size() && !hints_[i].empty();
    buttons_[i]->Hint = own ? hints_[i] : kDefaultHints[i];
    buttons_[i]->setToolTip(AnsiToQString(buttons_[i]->Hint));
  }
}

// The visible buttons share the width; the pixels left over go one each to the first buttons.
void TDBNavigator::LayoutButtons() {
  int count = 0;
  for (int i = 0; i < kNavigateButtonCount; ++i) {
    if (visible_buttons_.Contains(static_cast<TNavigateBtn>(i))) ++count;
  }
  // With no visible button the divisor would be zero; the loop below then just hides them all.
  if (count == 0) count = 1;
  const int width = Width() / count;
  int extra = Width() % count;
  int left = 0;
  for (int i = 0; i < kNavigateButtonCount; ++i) {
    TNavButton* button = buttons_[static_cast<size_t>(i)];
    if (!visible_buttons_.Contains(static_cast<TNavigateBtn>(i))) {
      button->SetVisible(false);
      continue;
    }
    // At the default width of 241 ten buttons get 24 pixels each with 1 left over: the first is 25
    // wide, the second starts at 25, and the last ends exactly at 241.
    const int this_width = width + (extra > 0 ? 1 : 0);
    if (extra > 0) --extra;
    button->SetBounds(left, 0, this_width, Height());
    button->SetVisible(true);
    left += this_width;
  }
}

// A hidden widget hears of its new size only when shown; the buttons follow at once.
void TDBNavigator::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  LayoutButtons();
}

// Catches sizes that Qt sets without going through SetBounds. The layout is computed afresh from
// Width(), so running it twice for one change gives the same result.
void TDBNavigator::resizeEvent(QResizeEvent* event) {
  TControl::resizeEvent(event);
  LayoutButtons();
}

// A disabled navigator has switched its buttons off one by one, and Qt does not switch such
// children on again with their parent. ActiveChanged restores those that the dataset allows.
void TDBNavigator::changeEvent(QEvent* event) {
  TControl::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) ActiveChanged();
}

bool TDBNavigator::LinkActive() const { return isEnabled() && data_link_.Active(); }

// The dataset is touched only behind `active`, which guards against a null pointer. Bof and Eof
// both true is taken as an empty dataset: the four movement buttons go off, and Delete too, as
// there is no record to delete.
void TDBNavigator::DataChanged() {
  const bool active = LinkActive();
  TDataSet* dataset = data_link_.DataSet();
  const bool up = active && !dataset->Bof();
  const bool down = active && !dataset->Eof();
  Buttons(nbFirst)->SetEnabled(up);
  Buttons(nbPrior)->SetEnabled(up);
  Buttons(nbNext)->SetEnabled(down);
  Buttons(nbLast)->SetEnabled(down);
  Buttons(nbDelete)->SetEnabled(active && dataset->CanModify() &&
                                !(dataset->Bof() && dataset->Eof()));
}

// While a modifiable dataset is being edited, Insert, Post and Cancel are on, Edit and Refresh
// off. When it is only browsed, Insert, Edit and Refresh are on, Post and Cancel off.
void TDBNavigator::EditingChanged() {
  const bool active = LinkActive();
  const bool can_modify = active && data_link_.DataSet()->CanModify();
  const bool editing = data_link_.Editing();
  Buttons(nbInsert)->SetEnabled(can_modify);
  Buttons(nbEdit)->SetEnabled(can_modify && !editing);
  Buttons(nbPost)->SetEnabled(can_modify && editing);
  Buttons(nbCancel)->SetEnabled(can_modify && editing);
  // A read-only table may still have changed under us.
  Buttons(nbRefresh)->SetEnabled(active && !editing);
}

// DataChanged and EditingChanged each set five different buttons, so both must run to bring the
// whole bar up to date.
void TDBNavigator::ActiveChanged() {
  if (!LinkActive()) {
    for (TNavButton* button : buttons_) button->SetEnabled(false);
    return;
  }
  DataChanged();
  EditingChanged();
}

bool TDBNavigator::ConfirmPlatformDelete() {
  return !ConfirmDelete || ConfirmOkCancel(LoadResString(res::kNavigatorDeleteQuestion));
}

void TDBNavigator::NotifyClick(TNavigateBtn button) {
  if (!Designing() && OnClick) OnClick(this, button);
}

// An exception from BeforeAction leaves before the dataset is touched, so a handler can stop the
// action that way; then, as when the action itself throws, NotifyClick is not reached. With no
// source or an inactive one, only NotifyClick runs.
void TDBNavigator::BtnClick(TNavigateBtn button) {
  TDataSource* source = DataSource();
  if (source && source->State() != dsInactive && source->DataSet()) {
    if (!Designing() && BeforeAction) BeforeAction(this, button);
    TDataSet& dataset = *source->DataSet();
    switch (button) {
      case nbFirst: dataset.First(); break;
      case nbPrior: dataset.Prior(); break;
      case nbNext: dataset.Next(); break;
      case nbLast: dataset.Last(); break;
      case nbInsert: dataset.Insert(); break;
      case nbEdit: dataset.Edit(); break;
      case nbPost: dataset.Post(); break;
      case nbCancel: dataset.Cancel(); break;
      case nbRefresh: dataset.Refresh(); break;
      case nbDelete:
        if (ConfirmPlatformDelete()) dataset.Delete();
        break;
    }
  }
  NotifyClick(button);
}

}  // namespace sorvel
