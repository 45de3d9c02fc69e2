// ucommon: TSvDataSet, the primitives of svprimds on a table of the engine. The dataset owns one
// workarea while open and selects it before every engine call; it copies records between the
// workarea's typed record and the framework's buffers. Its record data area:
//   0                      1            deleted flag, non-zero for a deleted record
//   FieldOffsets[n - 1]    per type     field n, in table order:
//     C   length + 1   length byte, then the characters   (ftString, size = length)
//     D   8            date-time as a double, 0 empty      (ftDate)
//     N F 8 / 4        double with decimals, else int32    (ftFloat / ftInteger, size = length)
//     L   2            16-bit boolean, the flag in byte 0  (ftBoolean)
//     M   4            memo block number                   (ftMemo)
//     I +  4           int32                               (ftInteger)
//     B O Y 8          double; currency as its value       (ftFloat)
//     T @ 8            date-time value, 0 empty            (ftDateTime)
//     V   length + 1   as C                                (ftString, size = length)
//   and one byte more, non-zero for null, after the value of a nullable field (Visual FoxPro).
//   Q fields (varbinary) get no bytes and the unknown type.
// The file-specific steps (opening by name, locked writes) are left to a subclass.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/library_dataset.h"
#include "components/svprimds.h"
#include "platform/data/DateField.h"
#include "platform/data/FloatField.h"
#include "platform/data/IntegerField.h"

namespace sorvel {

struct Workarea;

enum TSvTableLanguage : uint8_t { tlOem, tlAnsi };

namespace dataset_code {
inline constexpr uint16_t kDatabaseNotOpen = 1103;
}

// Process-wide texts and hooks of the dataset classes.
struct DatasetSettings {
  std::string TrueText;   // loaded at start-up; the grid shows booleans with them
  std::string FalseText;
  // Messages and warnings for the user; the default writes them to standard error.
  std::function<void(const std::string&)> ShowMessage;
  // Asks the application to end (after a dataset was used while closed); none: nothing happens.
  std::function<void()> TerminateApplication;
};
inline DatasetSettings dataset_settings;

// Runs the dataset modules' start-up once: the true and false texts, then the platform's date and
// number settings. A program calls it after StartSorvel; the first dataset does otherwise.
void StartDatasets();
void ShowDatasetMessage(const std::string& text);

// One table field as the dataset describes it.
struct TDTField {
  std::string Name;
  char Type = 'C';
  uint16_t Length = 0;
  uint16_t Decimals = 0;
  uint16_t Offset = 0;  // of the value within the record image (the typed record)
  bool Nullable = false;  // the table can mark the value null
};

// The open table's fields and its record image: the workarea's typed record itself while the
// table is open, else a private copy taken when the structure was read.
class TDbfFieldProps {
 public:
  TDbfFieldProps(uint8_t* image, size_t size, bool copy);
  int Count() const { return static_cast<int>(fields_.size()); }
  const TDTField& Item(int n) const { return fields_.at(static_cast<size_t>(n - 1)); }  // from 1
  const std::string& Name(int n) const { return Item(n).Name; }
  char Type(int n) const { return Item(n).Type; }
  uint16_t Length(int n) const { return Item(n).Length; }
  uint16_t Decimals(int n) const { return Item(n).Decimals; }
  uint8_t* Address(int n) { return image_ + (n == 0 ? 0 : Item(n).Offset); }
  size_t OwnedBytes() const { return owned_.size(); }

 private:
  uint8_t* image_;
  std::vector<uint8_t> owned_;
  std::vector<TDTField> fields_;
};

// Number fields take a size up to 20, the longest number a table field holds.
class TSvIntegerField : public TIntegerField {
 protected:
  void CheckSize(int size) const override;
};

class TSvFloatField : public TFloatField {
 protected:
  void CheckSize(int size) const override;
};

// Shows dates in the library's display form and edits them with four-digit years, so that an
// edit never moves a date to another century; a typed two-digit year takes the epoch's century.
class TSvDateField : public TDateField {
 public:
  void SetAsString(const std::string& value) override;

 protected:
  void GetText(std::string& text, bool display_text) const override;
  int DefaultDisplayWidth() const override;
};

// Display text of a date to a date-time (0: empty). The strict form gives 0 for a text the
// library does not accept; the lenient one leaves it to the platform, which may refuse it.
// Four-digit years are kept as typed at any century setting.
double StrictDisplayToDateTime(const std::string& text);
double LenientDisplayToDateTime(const std::string& text);
// Day numbers and the framework's date-time: 0 and kNoDate stand for no date.
double DayNumberToDateTime(double day_number);
double DateTimeToDayNumber(double date);

class TSvDataSet : public TSvPrimDataset, public LibraryDataSet {
 public:
  explicit TSvDataSet(bool designing = false);
  ~TSvDataSet() override;

  uint8_t AreaNo = 0;
  const bool Designing;
  uint16_t DataSize = 0;
  bool AtBegin = false;
  bool AtEnd = false;
  std::vector<std::string> DbfFields;
  bool ShowProgress = true;
  TSvTableLanguage TableLanguage = tlOem;
  TDataSetNotifyEvent BeforeRestore, AfterRestore;
  std::vector<uint16_t> FieldOffsets;
  TDbfFieldProps* FieldProps() { return field_props_.get(); }

  const std::string& DbfFileName() const { return dbf_file_name_; }
  void SetDbfFileName(const std::string& name);
  bool HideDeletedRecs() const { return hide_deleted_recs_; }
  void SetHideDeletedRecs(bool hide);
  bool Loading = false;  // the component is being read from its stored form

  // LibraryDataSet.
  bool Deleted() override;
  void SetDeleted(bool deleted) override;
  bool UsesLiveTable() override { return !Designing; }
  void CopyActiveBufferToEngine() override;

  bool IsEmptyDbf();
  void SafeGo(int32_t n);
  void DirectOpenClose(bool open);
  void ResyncToEngine();
  bool CreateTableFromFields();
  void Post() override;

  // Copies between the typed record and a record buffer; field 0 copies every field.
  void TypedToBuffer(uint8_t* buffer);
  void BufferToTyped(const uint8_t* buffer, int field = 0);
  // The date of field n in the typed record, with its century.
  double TypedDayNumber(int n);
  // The open table's workarea when the record image is its typed record, with every slot
  // converted; null otherwise.
  Workarea* LiveTypedRecord();

 protected:
  virtual bool SelectArea(const std::string& tag);
  virtual void DoBeforeRestore();
  virtual void DoAfterRestore();
  virtual bool OpenTable(const std::string& name) = 0;
  virtual void AppendWithLock() = 0;
  virtual void DeleteWithLock() = 0;
  virtual void RestoreWithLock() = 0;
  virtual void ReplaceWithLock() = 0;

  std::string SviErrorText(int code) override;
  bool SviIsEmpty() override;
  int SviSetToBegin() override;
  int SviSetToEnd() override;
  int SviOpen() override;
  int SviClose() override;
  int SviGetRecordCount() override;
  int SviForceReread() override;
  int SviAddRecord(uint8_t* buffer) override;
  int SviInsertRecord(uint8_t* buffer) override { return SviAddRecord(buffer); }
  int SviDeleteRecord() override;
  int SviInitRecord(uint8_t* buffer) override;
  int SviModifyRecord(uint8_t* buffer) override;
  uint16_t SviGetRecordSize() override;
  int SviGetRecord(uint8_t* buffer, int32_t& record_number) override;
  int SviGetNextRecord(uint8_t* buffer, int32_t& record_number) override;
  int SviGetPriorRecord(uint8_t* buffer, int32_t& record_number) override;
  int SviGetFieldData(const TField* field, uint8_t* buffer, bool& is_null,
                      void* destination) override;
  int SviSetFieldData(TField* field, uint8_t* buffer, const void* value) override;
  int SviGoToRecNo(int32_t record_number) override;
  bool SviLocateRecord(const std::string& key_fields, const std::vector<Variant>& values, bool move,
                       TLocateOptions options) override;
  uint16_t SviGetBookmarkSize() override { return 4; }
  int SviGoToBookmark(const uint8_t* bookmark) override;
  int SviSetToBookmark(uint8_t* destination) override;
  int SviCompareBookmarks(const uint8_t* first, const uint8_t* second, int& result) override;

  TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool check) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalCancel() override;
  void InternalInitFieldDefs() override;
  std::unique_ptr<TField> NewField(TFieldType type, int size) override;

 private:
  bool OpenDataset();
  void FillDbfFieldsFromTable();
  void DefineFields(bool with_definitions);
  bool ReadFieldValue(const TField* field, const uint8_t* buffer, void* destination);
  void WriteFieldValue(TField* field, uint8_t* buffer, const void* value);

  std::string dbf_file_name_;
  bool hide_deleted_recs_ = false;
  std::unique_ptr<TDbfFieldProps> field_props_;
  int design_position_ = -1;  // the one record shown while not live: -1 before, 0 on, 1 after
};

}  // namespace sorvel
