// grid_columns: the column model of the data grid. A column shows one dataset field (looked up by
// FieldName) with its own colour, width, font, alignment and title; every value that was never set
// explicitly follows a default taken from the grid and the field, recomputed on each read. The
// assigned-values set records which values were set. The collection belongs to a grid and tells
// it to redo its layout when columns come, go or change.
//
// Pass-through columns are the grid's automatic columns, one per visible field, made when no
// columns were designed; they are never stored, and some of their values pass through to the
// field (the display width, the field's place in the dataset).
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/tset.h"

namespace sorvel {

class TField;
class TCustomSvGrid;
class TSvColumn;
class TSvGridColumns;

enum class TSvColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };
using enum TSvColumnButtonStyle;

// Bits of the assigned-values set.
enum class TSvColumnValue {
  cvColor,
  cvWidth,
  cvFont,
  cvAlignment,
  cvReadOnly,
  cvTitleColor,
  cvTitleCaption,
  cvTitleAlignment,
  cvTitleFont,
  cvFieldName,
};
using TSvColumnValues = TSet<TSvColumnValue>;
using enum TSvColumnValue;

inline constexpr int kColumnWidthWithoutGrid = 64;
inline constexpr int kDefaultDropDownRows = 7;

class TSvColumnTitle {
 public:
  explicit TSvColumnTitle(TSvColumn& column);
  virtual ~TSvColumnTitle() = default;
  TSvColumnTitle(const TSvColumnTitle&) = delete;
  TSvColumnTitle& operator=(const TSvColumnTitle&) = delete;

  TSvColumn& Column() const { return column_; }

  std::string Caption() const;
  virtual void SetCaption(const std::string& caption);
  TAlignment Alignment() const;
  void SetAlignment(TAlignment alignment);
  TColor Color() const;
  void SetColor(TColor color);
  TFont& Font();
  const TFont& Font() const;
  void SetFont(const TFont& font) { Font().Assign(font); }

  std::string DefaultCaption() const;
  TAlignment DefaultAlignment() const { return taLeftJustify; }
  TColor DefaultColor() const;
  TFont DefaultFont() const;

  // Clears the title's assigned values and tells the collection.
  virtual void RestoreDefaults();
  // Copies the assigned values of another title.
  void Assign(const TSvColumnTitle& source);

 protected:
  void SetCaptionValue(const std::string& caption);

 private:
  void RefreshDefaultFont() const;
  void FontChanged();

  TSvColumn& column_;
  std::string caption_;
  TAlignment alignment_ = taLeftJustify;
  TColor color_ = clBtnFace;
  mutable TFont font_;
};

class TSvColumn {
 public:
  explicit TSvColumn(TSvGridColumns* collection);
  virtual ~TSvColumn();
  TSvColumn(const TSvColumn&) = delete;
  TSvColumn& operator=(const TSvColumn&) = delete;

  TSvGridColumns* Collection() const { return collection_; }
  TCustomSvGrid* Grid() const;
  int Index() const;
  virtual void SetIndex(int index);

  // The field shown; looked up by FieldName on first use once the grid's dataset is open.
  TField* Field();
  virtual void SetField(TField* field);
  const std::string& FieldName() const { return field_name_; }
  void SetFieldName(const std::string& name);

  TColor Color() const;
  void SetColor(TColor color);
  int Width();
  virtual void SetWidth(int width);
  TFont& Font();
  const TFont& Font() const;
  void SetFont(const TFont& font) { Font().Assign(font); }
  TAlignment Alignment() const;
  virtual void SetAlignment(TAlignment alignment);
  bool ReadOnly() const;
  virtual void SetReadOnly(bool read_only);
  TSvColumnTitle& Title();
  const TSvColumnTitle& Title() const { return const_cast<TSvColumn*>(this)->Title(); }

  // Kept, copied and stored; the grid's editing does not use them.
  std::vector<std::string>& PickList();
  bool HasPickList() const { return pick_list_ != nullptr; }
  int DropDownRows() const { return drop_down_rows_; }
  void SetDropDownRows(int rows);
  TSvColumnButtonStyle ButtonStyle() const { return button_style_; }
  void SetButtonStyle(TSvColumnButtonStyle style);

  TSvColumnValues AssignedValues() const { return assigned_; }
  TColor DefaultColor() const;
  TFont DefaultFont() const;
  TAlignment DefaultAlignment() const { return taLeftJustify; }
  bool DefaultReadOnly() const { return false; }
  int DefaultWidth();

  virtual void RestoreDefaults();
  // Copies the field name and the assigned values of another column, in one collection update.
  void Assign(const TSvColumn& source);

  // The title and the collection tell the column of their changes through these.
  void MarkAssigned(TSvColumnValue value) { assigned_.Include(value); }
  void UnmarkAssigned(TSvColumnValue value) { assigned_.Exclude(value); }
  void Changed();
  // The column is bound to an open dataset through its grid and has a field.
  bool ShowsLiveField() const;

 protected:
  virtual std::unique_ptr<TSvColumnTitle> CreateTitle();
  void SetFieldValue(TField* field);
  void SetAlignmentValue(TAlignment alignment);
  void SetWidthValue(int width);
  void ClearFieldName() { field_name_.clear(); }
  TField* HeldField() const { return field_; }

 private:
  friend class TSvGridColumns;
  void RefreshDefaultFont() const;
  void FontChanged();

  TSvGridColumns* collection_;
  TField* field_ = nullptr;
  std::string field_name_;
  TColor color_ = clWindow;
  int width_ = kColumnWidthWithoutGrid;
  std::unique_ptr<TSvColumnTitle> title_;
  mutable TFont font_;
  std::unique_ptr<std::vector<std::string>> pick_list_;
  int drop_down_rows_ = kDefaultDropDownRows;
  TSvColumnButtonStyle button_style_ = cbsAuto;
  TAlignment alignment_ = taLeftJustify;
  bool read_only_ = false;
  TSvColumnValues assigned_;
};

class TPassthroughColumnTitle : public TSvColumnTitle {
 public:
  using TSvColumnTitle::TSvColumnTitle;
  void SetCaption(const std::string& caption) override;
};

class TPassthroughColumn : public TSvColumn {
 public:
  using TSvColumn::TSvColumn;
  void SetIndex(int index) override;
  void SetField(TField* field) override;
  void SetWidth(int width) override;
  void SetAlignment(TAlignment alignment) override;

 protected:
  std::unique_ptr<TSvColumnTitle> CreateTitle() override;
};

class TSvGridColumns {
 public:
  explicit TSvGridColumns(TCustomSvGrid* grid) : grid_(grid) {}
  TSvGridColumns(const TSvGridColumns&) = delete;
  TSvGridColumns& operator=(const TSvGridColumns&) = delete;

  TCustomSvGrid* Grid() const { return grid_; }
  int Count() const { return static_cast<int>(items_.size()); }
  TSvColumn& Items(int index) const { return *items_.at(static_cast<size_t>(index)); }
  TSvColumn& operator[](int index) const { return Items(index); }
  int IndexOf(const TSvColumn* column) const;

  TSvColumn& Add() { return Add<TSvColumn>(); }
  template <class C>
  C& Add() {
    auto column = std::make_unique<C>(this);
    C& added = *column;
    items_.push_back(std::move(column));
    Update(nullptr);
    return added;
  }
  void Delete(int index);
  void Clear();
  void Move(int from, int to);
  // Designed columns: at least one, and the first is no pass-through column.
  bool Customized() const;
  void RestoreDefaults();

  // Changes inside an update tell the grid once, at the end.
  void BeginUpdate() { ++update_count_; }
  void EndUpdate();
  void AbandonUpdate() { --update_count_; }
  // A column changed (nullptr: the collection itself).
  void Update(TSvColumn* column);

 private:
  TCustomSvGrid* grid_;
  std::vector<std::unique_ptr<TSvColumn>> items_;
  int update_count_ = 0;
  bool changed_in_update_ = false;
};

// Runs a collection update for the life of the scope, also when something raises.
class ColumnsUpdate {
 public:
  explicit ColumnsUpdate(TSvGridColumns& columns)
      : columns_(columns), unwinding_(std::uncaught_exceptions()) {
    columns_.BeginUpdate();
  }
  // While an exception is on its way the grid is not told: its layout must not raise now.
  ~ColumnsUpdate() noexcept(false) {
    if (std::uncaught_exceptions() > unwinding_) {
      columns_.AbandonUpdate();
    } else {
      columns_.EndUpdate();
    }
  }
  ColumnsUpdate(const ColumnsUpdate&) = delete;
  ColumnsUpdate& operator=(const ColumnsUpdate&) = delete;

 private:
  TSvGridColumns& columns_;
  int unwinding_;
};

}  // namespace sorvel
