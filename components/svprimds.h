// svprimds: TSvPrimDataset, the bottom of the library's datasets. It answers every request of the
// framework's record-buffer protocol through a few primitive operations (the Svi operations),
// which a subclass implements on a table. Every record buffer has one layout:
//   0                 RecordSize          the subclass's image of one record
//   CalcOffset        calculated fields   per calculated or lookup field: has-a-value byte, value
//   then              4 x blob fields     one 32-bit slot per blob field, kept for the framework
//   InfoOffset        6                   record number (32-bit), a spare byte, the bookmark flag
//   BookmarkOffset    bookmark size       the record's bookmark
// Buffers are allocated zero-filled. A primitive returns 0 or a code: an engine code, or one of
// 1401 to 1404 below; a request that must not fail raises it (RaiseDatasetError).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/DataSet.h"

namespace sorvel {

namespace dataset_code {
inline constexpr int kOpenFailed = 1401;  // opening failed without an engine code
inline constexpr int kBeforeFirst = 1402;
inline constexpr int kAfterLast = 1403;
inline constexpr int kNoFileName = 1404;
}  // namespace dataset_code

inline constexpr uint16_t kRecordInfoSize = 6;
inline constexpr uint16_t kInfoRecordNumberAt = 0;
inline constexpr uint16_t kInfoBookmarkFlagAt = 5;
inline constexpr uint16_t kBlobSlotSize = 4;

// The general failure of a dataset primitive; not an EDatabaseError, so the error events of the
// framework do not see it.
class EDatasetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TSvPrimDataset : public TDataSet {
 public:
  uint16_t RecordSize = 0;
  uint16_t CalcOffset = 0;
  uint16_t InfoOffset = 0;
  uint16_t BookmarkOffset = 0;
  uint16_t BufferSize = 0;
  bool CursorOpen = false;

  bool GetFieldData(const TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  int CompareBookmarks(const TBookmark* first, const TBookmark* second) override;
  bool BookmarkValid(const TBookmark& bookmark) override;

  // Raises a non-zero code as the text of Failure handling; 0 raises nothing.
  void RaiseDatasetError(int code);
  std::string DatasetErrorText(int code);

 protected:
  // ---- The primitives. ----
  virtual std::string SviErrorText(int code) { return std::to_string(code); }
  virtual bool SviIsEmpty() { return IsEmpty(); }
  virtual int SviSetToBegin() = 0;
  virtual int SviSetToEnd() = 0;
  virtual int SviOpen() = 0;
  virtual int SviClose() = 0;
  virtual int SviGetRecordCount() = 0;
  virtual int SviForceReread() = 0;
  virtual int SviAddRecord(uint8_t* buffer) = 0;
  virtual int SviInsertRecord(uint8_t* buffer) = 0;
  virtual int SviDeleteRecord() = 0;
  virtual int SviInitRecord(uint8_t* buffer) = 0;
  virtual int SviModifyRecord(uint8_t* buffer) = 0;
  virtual uint16_t SviGetRecordSize() = 0;
  virtual int SviGetRecord(uint8_t* buffer, int32_t& record_number) = 0;
  virtual int SviGetNextRecord(uint8_t* buffer, int32_t& record_number) = 0;
  virtual int SviGetPriorRecord(uint8_t* buffer, int32_t& record_number) = 0;
  virtual int SviGetFieldData(const TField* field, uint8_t* buffer, bool& is_null,
                              void* destination) = 0;
  virtual int SviSetFieldData(TField* field, uint8_t* buffer, const void* value) = 0;
  virtual int SviGoToRecNo(int32_t record_number) = 0;
  virtual bool SviLocateRecord(const std::string& key_fields, const std::vector<Variant>& values,
                               bool move, TLocateOptions options) = 0;
  virtual uint16_t SviGetBookmarkSize() = 0;
  virtual int SviGoToBookmark(const uint8_t* bookmark) = 0;
  virtual int SviSetToBookmark(uint8_t* destination) = 0;
  virtual int SviCompareBookmarks(const uint8_t* first, const uint8_t* second, int& result) = 0;

  // ---- The framework's requests. ----
  std::vector<uint8_t> AllocRecordBuffer() override;
  int GetRecordSize() override { return RecordSize; }
  TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool check) override;
  void GetBookmarkData(const uint8_t* buffer, uint8_t* data) override;
  void SetBookmarkData(uint8_t* buffer, const uint8_t* data) override;
  TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) override;
  void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) override;
  void InternalGotoBookmark(const uint8_t* bookmark) override;
  void InternalSetToRecord(const uint8_t* buffer) override;
  void InternalFirst() override;
  void InternalLast() override;
  void OpenCursor() override;
  void CloseCursor() override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() override { return CursorOpen; }
  void InternalInitRecord(uint8_t* buffer) override;
  void InternalAddRecord(uint8_t* buffer, bool append) override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalRefresh() override;
  void InternalEdit() override;
  int GetRecordCount() override;
  int GetRecNo() override;
  void SetRecNoValue(int number) override;
  bool GetCurrentRecord(uint8_t* buffer) override;
  bool LocateRecord(const std::string& key_fields, const std::vector<Variant>& key_values,
                    TLocateOptions options, bool sync_cursor) override;
  void ClearCalcFields(uint8_t* buffer) override;
  void DoBeforeInsert() override;

  // The buffer fields read and write in the current state, or null.
  uint8_t* StateBuffer();
  int32_t BufferRecordNumber(const uint8_t* buffer) const;
};

}  // namespace sorvel
