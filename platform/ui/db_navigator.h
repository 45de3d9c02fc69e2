// db_navigator: TDBNavigator, a bar of buttons that move through and change the dataset of a data
// source (first, prior, next, last, insert, delete, edit, post, cancel, refresh). Through a data
// link it keeps each button enabled only while its action makes sense in the dataset's state; the
// visible buttons share the bar's width. The delete button asks first unless ConfirmDelete is off.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/DataLink.h"
#include "platform/ui/std_controls.h"
#include "platform/ui/tset.h"

namespace sorvel {

class TDataSource;
class TDataSet;

enum class TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost,
                          nbCancel, nbRefresh };
using TButtonSet = TSet<TNavigateBtn>;
using enum TNavigateBtn;

inline constexpr int kNavigateButtonCount = 10;
inline const TButtonSet kAllNavigateButtons = TButtonSet::FromBits((1u << kNavigateButtonCount) - 1);

using TNavClick = std::function<void(TControl* Sender, TNavigateBtn Button)>;

// One button of the bar: a glyph instead of a caption, grey while disabled.
class TNavButton : public TButton {
 public:
  TNavButton(TNavigateBtn index, QWidget* parent);
  TNavigateBtn Index() const { return index_; }

 protected:
  void Paint() override;
  void changeEvent(QEvent* event) override;

 private:
  TNavigateBtn index_;
};

class TDBNavigator;

// Follows the data source for the navigator: every change of state or position re-enables buttons.
class TNavDataLink : public TDataLink {
 public:
  explicit TNavDataLink(TDBNavigator& navigator) : navigator_(navigator) {}

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void EditingChanged() override;

 private:
  TDBNavigator& navigator_;
};

class TDBNavigator : public TControl {
 public:
  explicit TDBNavigator(QWidget* parent = nullptr);
  ~TDBNavigator() override;

  TDataSource* DataSource() const { return data_link_.DataSource(); }
  void SetDataSource(TDataSource* source);

  TButtonSet VisibleButtons() const { return visible_buttons_; }
  void SetVisibleButtons(TButtonSet buttons);
  TNavButton* Buttons(TNavigateBtn button) const { return buttons_[Slot(button)]; }

  // Hints of the buttons in button order; an empty or missing line keeps the button's own hint.
  const std::vector<std::string>& Hints() const { return hints_; }
  void SetHints(const std::vector<std::string>& hints);

  bool ConfirmDelete = true;

  // Before a button's action, and after it (also when the dataset is closed or the answer to a
  // question was Cancel); neither fires while the navigator is being designed.
  TNavClick BeforeAction;
  TNavClick OnClick;

  void SetBounds(int left, int top, int width, int height) override;

  // What a click on the button does.
  virtual void BtnClick(TNavigateBtn button);

  // Re-enables the buttons from the dataset's position and state.
  void DataChanged();
  void EditingChanged();
  void ActiveChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  // The question asked before the platform's delete.
  bool ConfirmPlatformDelete();
  // Fires OnClick for the button unless designing.
  void NotifyClick(TNavigateBtn button);
  TNavDataLink& NavDataLink() { return data_link_; }

 private:
  static size_t Slot(TNavigateBtn button) { return static_cast<size_t>(button); }
  void LayoutButtons();
  void ApplyHints();
  bool LinkActive() const;

  TNavDataLink data_link_{*this};
  std::array<TNavButton*, kNavigateButtonCount> buttons_{};
  TButtonSet visible_buttons_ = kAllNavigateButtons;
  std::vector<std::string> hints_;
};

}  // namespace sorvel
