// Field: one column of a dataset's records as seen by its users. A field holds no value of its
// own: it reads and writes the value in its dataset's current buffer through GetData / SetData, in
// the native form of its data type (FieldTypes.h), and converts that form to and from strings,
// numbers, booleans, dates and Variants. The typed subclasses (TStringField, TIntegerField, ...)
// give the conversions; this class gives the names, the display properties and the events.
#pragma once

#include <functional>
#include <string>

#include "platform/data/FieldTypes.h"
#include "platform/data/Variant.h"

namespace sorvel {

class TDataSet;

class TField {
 public:
  TField(TFieldType type, int size);
  virtual ~TField() = default;
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  // Identity and place in the record.
  const std::string& FieldName() const { return field_name_; }
  TFieldType DataType() const { return data_type_; }
  TFieldKind FieldKind() const { return field_kind_; }
  void SetFieldKind(TFieldKind kind);
  bool Calculated() const { return field_kind_ == fkCalculated; }
  bool Lookup() const { return field_kind_ == fkLookup; }
  int FieldNo() const { return field_no_; }  // the dataset's number of a data field; 0 otherwise
  int Offset() const { return offset_; }     // a calculated or lookup field's place in its area
  int Size() const { return size_; }
  void SetSize(int size);  // "Invalid field size" for a size the type does not take
  virtual int DataSize() const { return 0; }  // bytes of the native form
  virtual bool IsBlob() const { return false; }
  TDataSet* DataSet() const { return dataset_; }
  int Index() const;  // position in the dataset's fields
  void SetIndex(int index);

  // Display.
  std::string DisplayLabel() const { return display_label_.empty() ? field_name_ : display_label_; }
  void SetDisplayLabel(const std::string& label);
  std::string DisplayName() const { return DisplayLabel(); }
  int DisplayWidth() const { return display_width_ > 0 ? display_width_ : DefaultDisplayWidth(); }
  void SetDisplayWidth(int width);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  bool Required() const { return required_; }
  void SetRequired(bool required) { required_ = required; }
  const std::string& EditMask() const { return edit_mask_; }
  void SetEditMask(const std::string& mask) { edit_mask_ = mask; }

  // The value, in its many forms. A null value reads as an empty string, 0 or false.
  bool IsNull() const { return !GetData(nullptr); }
  std::string AsString() const { return GetAsString(); }
  virtual void SetAsString(const std::string& value);
  int AsInteger() const { return GetAsInteger(); }
  virtual void SetAsInteger(int value);
  double AsFloat() const { return GetAsFloat(); }
  virtual void SetAsFloat(double value);
  bool AsBoolean() const { return GetAsBoolean(); }
  virtual void SetAsBoolean(bool value);
  double AsDateTime() const { return GetAsDateTime(); }
  virtual void SetAsDateTime(double value);
  Variant Value() const { return IsNull() ? Variant() : GetAsVariant(); }
  void SetValue(const Variant& value);
  std::string Text() const;  // the text to edit
  void SetText(const std::string& text);
  std::string DisplayText() const;  // the text to show
  void Clear() { SetData(nullptr); }
  bool CanModify() const;

  // Between the field and its dataset: the native form, or null (nullptr).
  bool GetData(void* buffer) const;  // whether there is a value; buffer may be nullptr
  void SetData(const void* buffer);
  void Validate(const void* buffer);  // runs OnValidate, which sees the value about to be written
  void Change();                      // runs OnChange

  // A lookup field shows LookupResultField of the LookupDataSet record whose LookupKeyFields
  // equal this dataset's KeyFields (lists separated by ";").
  TDataSet* LookupDataSet = nullptr;
  std::string KeyFields;
  std::string LookupKeyFields;
  std::string LookupResultField;

  std::function<void(TField&)> OnChange;
  std::function<void(TField&)> OnValidate;
  std::function<void(TField&, std::string& text, bool display_text)> OnGetText;
  std::function<void(TField&, const std::string& text)> OnSetText;

 protected:
  virtual std::string GetAsString() const;
  virtual int GetAsInteger() const;
  virtual double GetAsFloat() const;
  virtual bool GetAsBoolean() const;
  virtual double GetAsDateTime() const;
  virtual Variant GetAsVariant() const;
  virtual void GetText(std::string& text, bool display_text) const;
  virtual void CheckSize(int size) const;  // default: only 0
  virtual int DefaultDisplayWidth() const { return 10; }

  [[noreturn]] void AccessError(const char* type_name) const;
  [[noreturn]] void RangeError() const;
  void LayoutChanged() const;

 private:
  friend class TDataSet;

  TDataSet* dataset_ = nullptr;
  std::string field_name_;
  TFieldType data_type_;
  TFieldKind field_kind_ = fkData;
  int field_no_ = 0;
  int offset_ = 0;
  int size_;
  std::string display_label_;
  int display_width_ = 0;
  bool visible_ = true;
  bool read_only_ = false;
  bool required_ = false;
  std::string edit_mask_;
  // While OnValidate runs, reads see the value being validated.
  const void* validating_ = nullptr;
  bool validating_null_ = false;
};

}  // namespace sorvel
