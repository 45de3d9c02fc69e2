// DataSet: the framework's dataset. It owns the state machine (inactive, browse, edit, insert,
// ...), the fields, and a window of record buffers around the active record, as many as its
// largest data link asks for, so that a grid sees several rows and an edit control one. It knows
// nothing of where records live: a subclass answers the record-buffer protocol below (fetch the
// current, next or prior record into a buffer, bookmarks, open, post, delete, field data), and
// the framework builds navigation, editing, resynchronisation, calculated fields, locate and
// lookup on top of it.
//
// The window: buffers [0, record count) hold consecutive records of the cursor in order; the
// active record is one of them; one more buffer is kept for fetching. Data links see their own
// slice of the window (DataLink.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DataSetTypes.h"
#include "platform/data/Field.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/Stream.h"
#include "platform/data/Variant.h"

namespace sorvel {

class TDataSource;
class TDataLink;

class TDataSet {
 public:
  TDataSet();
  // A subclass closes itself in its own destructor: the protocol cannot be reached from here.
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  std::string Name;

  // Opening and closing.
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool active);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }

  // Moving. Each checks browse mode first (posting or cancelling a pending change).
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);  // returns how far it moved
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const;
  int RecNo() { return GetRecNo(); }  // -1 when the dataset cannot tell
  void SetRecNo(int number) { SetRecNoValue(number); }
  int RecordCount();
  void Refresh();
  void Resync(TResyncModes mode);

  // Changing.
  virtual void Edit();
  virtual void Insert();
  virtual void Append();
  virtual void Post();
  virtual void Cancel();
  virtual void Delete();
  void CheckBrowseMode();
  void UpdateRecord();  // asks the data links to write their pending edits
  bool Modified() const { return modified_; }
  bool CanModify() { return GetCanModify(); }
  // Whether RecNo and RecordCount number the records as they are shown (a scroll bar over them).
  virtual bool IsSequenced() { return !filtered_; }
  // A new record with these values, stored at once, at the end or at the cursor.
  void AppendRecord(const std::vector<Variant>& values);
  void InsertRecord(const std::vector<Variant>& values);
  void SetFields(const std::vector<Variant>& values);  // in field order; the dataset must edit

  // Bookmarks.
  TBookmark GetBookmark();  // empty on an empty dataset
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark& bookmark);
  // Null bookmarks sort after all others; equal when both are null.
  virtual int CompareBookmarks(const TBookmark* first, const TBookmark* second);

  // Searching. Field lists are names separated by ";", one key value per field.
  virtual bool Locate(const std::string& key_fields, const std::vector<Variant>& key_values,
                      TLocateOptions options = 0);
  // The result fields of the record found (nulls when none), the cursor left where it was.
  virtual std::vector<Variant> Lookup(const std::string& key_fields,
                                      const std::vector<Variant>& key_values,
                                      const std::string& result_fields);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool Found() const { return found_; }

  // Fields. The dataset owns them; fields added before opening stay (persistent fields), the
  // fields made from the field definitions at opening go again at closing (default fields).
  template <class F, class... Args>
  F& AddField(const std::string& name, TFieldKind kind = fkData, Args&&... args) {
    auto field = std::make_unique<F>(std::forward<Args>(args)...);
    F& added = *field;
    AdoptField(std::move(field), name, kind);
    return added;
  }
  void RemoveField(TField* field);
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField* Fields(int index) const { return fields_.at(index).get(); }
  TField* FindField(const std::string& name) const;
  TField& FieldByName(const std::string& name) const;  // "Field 'X' not found"
  std::vector<TField*> GetFieldList(const std::string& names) const;
  TFieldDefs& FieldDefs() { return field_defs_; }
  bool DefaultFields() const { return default_fields_; }
  int IndexOfField(const TField* field) const;
  void MoveField(TField* field, int index);

  // Calculated fields and filters.
  bool AutoCalcFields = true;
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool filtered);

  // Controls.
  void DisableControls() { ++disable_count_; }
  void EnableControls();
  bool ControlsDisabled() const { return disable_count_ > 0; }

  // The buffer of the active record (nullptr while closed).
  uint8_t* ActiveBuffer();
  // Tells the data sources and their links. Fields and blob streams send deFieldChange.
  void DataEvent(TDataEvent event, intptr_t info = 0);
  // Field values go through the dataset's buffers (see the protocol below).
  virtual bool GetFieldData(const TField* field, void* buffer) = 0;
  virtual void SetFieldData(TField* field, const void* buffer) = 0;
  // The stream over a blob field's data; none when the dataset has no blobs.
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);

  // Events.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnDeleteError, OnEditError, OnPostError;
  TFilterRecordEvent OnFilterRecord;

 protected:
  // ---- The record-buffer protocol a subclass answers. ----
  // Buffers: allocated zero-filled, all of one size; freed when the window shrinks or closes.
  virtual std::vector<uint8_t> AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(std::vector<uint8_t>& buffer) { buffer.clear(); }
  virtual int GetRecordSize() = 0;
  // Fetch the cursor's current record, or move to the next or prior one and fetch it, into the
  // buffer (which may be nullptr: only move). grBOF and grEOF when the cursor falls off; a
  // failure raises when check is set and gives grError otherwise. A fetched record gets its
  // bookmark, the flag bfCurrent and its calculated fields (GetCalcFields).
  virtual TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool check) = 0;
  virtual void GetBookmarkData(const uint8_t* buffer, uint8_t* data) = 0;
  virtual void SetBookmarkData(uint8_t* buffer, const uint8_t* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) = 0;
  virtual void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) = 0;
  virtual void InternalGotoBookmark(const uint8_t* bookmark) = 0;
  virtual void InternalSetToRecord(const uint8_t* buffer) = 0;  // cursor onto the buffer's record
  virtual void InternalFirst() = 0;                             // cursor before the first record
  virtual void InternalLast() = 0;                              // cursor after the last record
  // Open the cursor, set the bookmark size, define the fields (InitFieldDefs, CreateFields when
  // DefaultFields(), BindFields) and leave the cursor before the first record.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;  // unbind (BindFields(false)), destroy default fields, close
  virtual bool IsCursorOpen() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalInitRecord(uint8_t* buffer) = 0;              // a blank new record
  virtual void InternalAddRecord(uint8_t* buffer, bool append) = 0;  // store it as a new record
  virtual void InternalPost() = 0;     // store the active buffer (edit: over, insert: as new)
  virtual void InternalDelete() = 0;   // delete the cursor's record
  virtual void InternalRefresh() = 0;  // re-read what may have changed under the cursor
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalCancel() {}
  virtual void InternalHandleException();  // a failure that must not travel further
  virtual int GetRecordCount() { return -1; }
  virtual int GetRecNo() { return -1; }
  virtual void SetRecNoValue(int) {}
  virtual bool GetCanModify() { return true; }
  // The cursor's record into a caller's buffer; false when there is none.
  virtual bool GetCurrentRecord(uint8_t*) { return false; }
  // Search over the records; the defaults walk them through GetRecord. When found and not
  // sync_cursor, the record is left in TempBuffer() and the cursor put back where it was.
  virtual bool LocateRecord(const std::string& key_fields, const std::vector<Variant>& key_values,
                            TLocateOptions options, bool sync_cursor);
  virtual bool FindRecord(bool restart, bool go_forward);
  virtual void ClearCalcFields(uint8_t*) {}  // zero the calculated-fields area
  virtual void InitRecord(uint8_t* buffer);  // InternalInitRecord, calculated fields, bfInserted
  virtual void FreeFieldBuffers() {}
  virtual std::unique_ptr<TField> NewField(TFieldType type, int size);  // the class per type
  virtual void OpenCursor();
  virtual void CloseCursor();

  // The events, overridable.
  virtual void DoBeforeOpen() { Fire(BeforeOpen); }
  virtual void DoAfterOpen() { Fire(AfterOpen); }
  virtual void DoBeforeClose() { Fire(BeforeClose); }
  virtual void DoAfterClose() { Fire(AfterClose); }
  virtual void DoBeforeInsert() { Fire(BeforeInsert); }
  virtual void DoAfterInsert() { Fire(AfterInsert); }
  virtual void DoBeforeEdit() { Fire(BeforeEdit); }
  virtual void DoAfterEdit() { Fire(AfterEdit); }
  virtual void DoBeforePost() { Fire(BeforePost); }
  virtual void DoAfterPost() { Fire(AfterPost); }
  virtual void DoBeforeCancel() { Fire(BeforeCancel); }
  virtual void DoAfterCancel() { Fire(AfterCancel); }
  virtual void DoBeforeDelete() { Fire(BeforeDelete); }
  virtual void DoAfterDelete() { Fire(AfterDelete); }
  virtual void DoBeforeScroll() { Fire(BeforeScroll); }
  virtual void DoAfterScroll() { Fire(AfterScroll); }
  virtual void DoBeforeRefresh() { Fire(BeforeRefresh); }
  virtual void DoAfterRefresh() { Fire(AfterRefresh); }
  virtual void DoOnCalcFields() { Fire(OnCalcFields); }
  virtual void DoOnNewRecord() { Fire(OnNewRecord); }

  // ---- What the framework offers a subclass. ----
  void CheckActive() const;
  void CheckInactive() const;
  void SetState(TDataSetState state);
  TDataSetState SetTempState(TDataSetState state);  // returns the state to restore
  void RestoreState(TDataSetState state);
  uint8_t* TempBuffer() { return temp_buffer_.data(); }
  uint8_t* CalcBuffer() { return calc_buffer_; }  // the buffer of the calc-fields and filter states
  int BookmarkSize() const { return bookmark_size_; }
  void SetBookmarkSize(int size) { bookmark_size_ = size; }
  int CalcFieldsSize() const { return calc_fields_size_; }
  int BlobFieldCount() const { return blob_field_count_; }
  void InitFieldDefs();  // InternalInitFieldDefs on a cleared list
  void CreateFields();   // default fields from the definitions
  void DestroyFields();  // the default fields
  void BindFields(bool binding);
  void GetCalcFields(uint8_t* buffer);  // computes a buffer's calculated and lookup fields
  bool FilterAccepts(uint8_t* buffer);  // runs OnFilterRecord in the filter state
  void SetFound(bool found) { found_ = found; }
  void CursorPosChanged() { current_record_ = -1; }
  void UpdateCursorPos();
  void ClearBuffers();
  int ActiveRecordIndex() const { return active_record_; }
  int BufferRecordCount() const { return record_count_; }
  int BufferCount() const { return buffer_count_; }

 private:
  friend class TDataSource;
  friend class TDataLink;

  void Fire(const TDataSetNotifyEvent& event) {
    if (event) event(*this);
  }
  void AdoptField(std::unique_ptr<TField> field, const std::string& name, TFieldKind kind);
  void OpenDataSet();
  void CloseDataSet();
  void ActivateBuffers();
  void SetBufferCount(int count);
  void UpdateBufferCount();
  void SetCurrentRecord(int index);
  bool GetNextRecord();
  bool GetPriorRecord();
  void GetNextRecords();
  void GetPriorRecords();
  void BeginInsertAppend();
  void EndInsertAppend();
  void AddRecord(const std::vector<Variant>& values, bool append);
  void RunWithErrorEvent(void (TDataSet::*operation)(), const TDataSetErrorEvent& event);
  void CheckRequiredFields();
  void PostOperation();
  void PostNewRecordOperation();
  void SetActiveRecord(int index);
  bool RecordMatches(const std::vector<TField*>& fields, const std::vector<Variant>& values,
                     TLocateOptions options);
  void RegisterDataSource(TDataSource* source);
  void UnregisterDataSource(TDataSource* source);

  TDataSetState state_ = dsInactive;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool found_ = false;
  bool filtered_ = false;
  bool default_fields_ = false;
  bool append_pending_ = false;  // the record being inserted goes to the end
  bool looking_up_ = false;      // lookup fields are being calculated
  int disable_count_ = 0;
  TDataSetState state_when_disabled_ = dsInactive;

  std::vector<std::unique_ptr<TField>> fields_;
  TFieldDefs field_defs_;
  int calc_fields_size_ = 0;
  int blob_field_count_ = 0;
  int bookmark_size_ = 0;

  std::vector<std::vector<uint8_t>> buffers_;  // buffer_count_ + 1 of them while open
  std::vector<uint8_t> temp_buffer_;
  uint8_t* calc_buffer_ = nullptr;
  int buffer_count_ = 0;
  int record_count_ = 0;
  int active_record_ = 0;
  int current_record_ = -1;  // the buffer the cursor stands on, -1 when unknown

  std::vector<TDataSource*> data_sources_;
};

}  // namespace sorvel
