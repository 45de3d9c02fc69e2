// An in-memory dataset that answers the framework's record-buffer protocol the way a table
// dataset does, so that the framework's state machine, window and searches can be proven alone.
//
// Buffer layout: per column a has-a-value byte and the native form (a memo holds the 4-byte
// number of its text in a side store, as a table holds a memo block number), then the
// calculated-fields area, then the record number (4 bytes) and bookmark flag (1 byte), then the
// bookmark: the row's id (4 bytes). Row ids never repeat, so a bookmark of a deleted row is
// invalid.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DataSet.h"

namespace sorvel::test {

struct Column {
  std::string name;
  TFieldType type;
  int size = 0;
};

class MemoryDataSet : public TDataSet {
 public:
  explicit MemoryDataSet(std::vector<Column> columns);
  ~MemoryDataSet() override { Close(); }

  // Rows are given in field order, a null Variant for a null value; any time, also while open
  // (then Refresh shows them).
  void AddRow(const std::vector<Variant>& values);
  int RowCount() const { return static_cast<int>(rows_.size()); }
  Variant Cell(int row, const std::string& column) const;  // the stored value
  bool ReadOnlyTable = false;
  int FailingPosts = 0;  // so many posts fail with "Post refused" before one succeeds
  int Fetches = 0;       // records fetched into buffers, to see what the window costs

  bool GetFieldData(const TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;

 protected:
  std::vector<uint8_t> AllocRecordBuffer() override;
  int GetRecordSize() override { return record_size_; }
  TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool check) override;
  void GetBookmarkData(const uint8_t* buffer, uint8_t* data) override;
  void SetBookmarkData(uint8_t* buffer, const uint8_t* data) override;
  TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) override;
  void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) override;
  void InternalGotoBookmark(const uint8_t* bookmark) override;
  void InternalSetToRecord(const uint8_t* buffer) override;
  void InternalFirst() override { cursor_ = -1; }
  void InternalLast() override { cursor_ = RowCount(); }
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() override { return open_; }
  void InternalInitFieldDefs() override;
  void InternalInitRecord(uint8_t* buffer) override;
  void InternalAddRecord(uint8_t* buffer, bool append) override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalRefresh() override {}
  void ClearCalcFields(uint8_t* buffer) override;
  int GetRecordCount() override { return RowCount(); }
  int GetRecNo() override;
  void SetRecNoValue(int number) override;
  bool GetCanModify() override { return !ReadOnlyTable; }

 public:
  int CompareBookmarks(const TBookmark* first, const TBookmark* second) override;

 private:
  friend class MemoryBlobStream;
  struct Row {
    int32_t id;
    std::vector<uint8_t> image;  // the record data area
  };

  uint8_t* StateBuffer();  // the buffer fields read and write in the current state
  int ColumnOffset(int column) const { return column_offsets_[static_cast<size_t>(column)]; }
  int NativeSize(int column) const;
  int IndexOfId(int32_t id) const;
  void StoreRow(int at, const uint8_t* buffer);
  void EncodeValue(uint8_t* image, int column, const Variant& value);
  Variant DecodeValue(const uint8_t* image, int column) const;

  std::vector<Column> columns_;
  std::vector<int> column_offsets_;
  int record_size_ = 0;
  int calc_offset_ = 0;
  int info_offset_ = 0;
  int bookmark_offset_ = 0;
  int buffer_size_ = 0;
  std::vector<Row> rows_;
  std::vector<std::string> blob_store_{std::string()};  // slot 0: no text
  int32_t next_id_ = 1;
  int cursor_ = -1;  // row index; -1 before the first, RowCount() after the last
  bool open_ = false;
};

}  // namespace sorvel::test
