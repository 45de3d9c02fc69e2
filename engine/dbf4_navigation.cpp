// dbf4_navigation: moving the current record of the selected workarea, in natural order or
// through the index hooks, passing over hidden records.
#include "engine/dbf4_internal.h"
#include "engine/svcommon.h"

namespace sorvel {
namespace {

// The index read protection for the span of one ordered move.
class ReadProtection {
 public:
  explicit ReadProtection(bool ordered) : ordered_(ordered) {
    // The flag is remembered rather than asked for again at the end, so the release always pairs
    // with this acquisition even if the ordering of the area changes during the move.
    if (ordered_) CallIndex(index_hooks.IndexReadSemaphore, true);
  }
  ~ReadProtection() {
    if (ordered_) CallIndex(index_hooks.IndexReadSemaphore, false);
  }
  // A copy would run the destructor a second time and release the semaphore twice for one
  // acquisition.
  ReadProtection(const ReadProtection&) = delete;
  ReadProtection& operator=(const ReadProtection&) = delete;

 private:
  bool ordered_;
};

// Both places have to be told: in an ordered area dEOF answers from IndexAtEof when that hook is
// set, otherwise from this flag.
void SetEof(Workarea& area, bool ordered) {
  area.dbf.eof = true;
  if (ordered) CallIndex(index_hooks.IndexSetEof);
}

void SetBof(Workarea& area, bool ordered) {
  area.dbf.bof = true;
  if (ordered) CallIndex(index_hooks.IndexSetBof);
}

// Reads record n into the record buffer and the typed record; false after a failure.
bool ReadRecord(Workarea& area, uint32_t record_number) {
  GetDbfRecord(area.dbf, record_number);
  // Any code already standing here counts as a failed read, so the moves clear ErrorCode before
  // their first call.
  if (error_state.ErrorCode != 0) return false;
  FillTyped(area);
  return true;
}

uint32_t CountOf(Workarea& area) {
  RefreshCount(area);
  return area.dbf.record_count;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void FailGo(Workarea& area, int32_t n) {
  SetError(code::kBeyondRange, "Invalid record number = " + std::to_string(n) + " Database " +
                                   Quoted(area.dbf.file_name) + " [GO]");
}

}  // namespace

void RefreshCount(Workarea& area) {
  // An exclusive area keeps its own count, and a held count has already been measured under the
  // append lock.
  if (area.exclusive || area.count_held) return;
  uint64_t size = 0;
  // When the size cannot be read, or the record length is zero, the previous count stays in force.
  if (area.dbf.file.Size(&size) != 0 || area.dbf.record_length == 0) return;
  area.dbf.record_count = CountFromFileSize(area.dbf, area.dbf.record_count, size);
  // Under an append lock one measurement is enough; later calls return at the top for as long as
  // count_held stays true.
  area.count_held = area.lock_state == LockState::kAppendLock;
}

// The position for "no record to show": a blank record, numbered one past the last, with both ends
// flagged. With 5 records current_record becomes 6. GoTop and GoBottom both end here when every
// record they try is hidden.
void EnterEofPosition(Workarea& area, bool ordered) {
  BlankRecord(area);
  area.dbf.current_record = area.dbf.record_count + 1;
  SetBof(area, ordered);
  SetEof(area, ordered);
}

void RefreshRecCount() {
  if (Workarea* area = CurrentWorkarea()) RefreshCount(*area);
}

uint32_t RecNo() {
  Workarea* area = AreaInUse("RecNo");
  return area ? area->dbf.current_record : 0;
}

uint32_t RecCount() {
  Workarea* area = AreaInUse("RecCount");
  return area ? CountOf(*area) : 0;
}

uint16_t RecSize() {
  Workarea* area = AreaInUse("RecSize");
  return area ? area->dbf.record_length : 0;
}

bool dEOF() {
  Workarea* area = AreaInUse("dEOF");
  if (!area) return true;
  // The count only grows while a table is shared, so it needs the file size only past its end.
  if (area->dbf.current_record > area->dbf.record_count) RefreshCount(*area);
  // A position past the refreshed count raises the flag even if no move did so; a position within
  // the count leaves the flag as it was.
  if (area->dbf.current_record > area->dbf.record_count) area->dbf.eof = true;
  if (IndexOrdered() && index_hooks.IndexAtEof) return index_hooks.IndexAtEof();
  return area->dbf.eof;
}

bool dBOF() {
  Workarea* area = AreaInUse("dBOF");
  if (!area) return true;
  if (IndexOrdered() && index_hooks.IndexAtBof) return index_hooks.IndexAtBof();
  return area->dbf.bof;
}

void GoTop() {
  Workarea* area = AreaInUse("GoTop");
  if (!area) return;
  const uint32_t count = CountOf(*area);
  if (count == 0) return;
  error_state.ErrorCode = 0;
  const bool ordered = IndexOrdered();
  ReadProtection protection(ordered);
  uint32_t start = 1;
  if (ordered && index_hooks.IndexFirstRecord) {
    start = index_hooks.IndexFirstRecord();
    // An index answer of count + 1 means it has no first record: with 5 records, 6 leads straight
    // to the EOF position without a read.
    if (start == count + 1) {
      EnterEofPosition(*area, ordered);
      CallIndex(index_hooks.IndexAfterMove);
      return;
    }
  }
  if (!ReadRecord(*area, start)) return;
  // Walks forward over hidden records. With 4 records, all hidden, it reads 1 to 4, finds 5 > 4
  // and takes the EOF position.
  while (!IsVisible(*area) && !area->dbf.eof) {
    uint32_t next = area->dbf.current_record + 1;
    bool past_end = next > count;
    if (ordered && index_hooks.IndexNextRecord) {
      next = index_hooks.IndexNextRecord();
      // An index that returns the current record again could not advance; without this test the
      // loop would read the same record forever.
      past_end = next == area->dbf.current_record || next > count ||
                 (index_hooks.IndexAtEof && index_hooks.IndexAtEof());
    }
    if (past_end) {
      EnterEofPosition(*area, ordered);
      if (ordered) CallIndex(index_hooks.IndexSyncToRecord);
      break;
    }
    if (!ReadRecord(*area, next)) return;
  }
  if (ordered) CallIndex(index_hooks.IndexAfterMove);
}

void GoBottom() {
  Workarea* area = AreaInUse("GoBottom");
  if (!area) return;
  const uint32_t count = CountOf(*area);
  if (count == 0) return;
  error_state.ErrorCode = 0;
  const bool ordered = IndexOrdered();
  ReadProtection protection(ordered);
  uint32_t start = count;
  if (ordered && index_hooks.IndexLastRecord) {
    start = index_hooks.IndexLastRecord();
    if (start == count + 1) {
      EnterEofPosition(*area, ordered);
      CallIndex(index_hooks.IndexAfterMove);
      return;
    }
  }
  if (!ReadRecord(*area, start)) return;
  while (!IsVisible(*area)) {
    uint32_t prior = area->dbf.current_record - 1;
    // The numbers are unsigned, so stepping back from record 1 gives 0, and that is the value
    // caught here.
    bool before_start = prior < 1;
    if (ordered && index_hooks.IndexPriorRecord) {
      prior = index_hooks.IndexPriorRecord();
      before_start = prior == area->dbf.current_record || prior < 1 ||
                     (index_hooks.IndexAtBof && index_hooks.IndexAtBof());
    }
    if (before_start) {
      // Even though the walk went backwards, finding nothing visible ends at the EOF position, as
      // in GoTop.
      EnterEofPosition(*area, ordered);
      if (ordered) CallIndex(index_hooks.IndexSyncToRecord);
      break;
    }
    if (!ReadRecord(*area, prior)) return;
  }
  if (ordered) CallIndex(index_hooks.IndexAfterMove);
}

void SKIP(int32_t n) {
  Workarea* area = AreaInUse("SKIP()");
  if (!area) return;
  error_state.ErrorCode = 0;
  DbfFile& dbf = area->dbf;
  // A zero skip rereads the current record, or blanks the buffer at EOF or in an empty table. It
  // neither moves nor tests visibility.
  if (n == 0) {
    if (dbf.record_count > 0 && !dbf.eof) {
      ReadRecord(*area, dbf.current_record);
    } else {
      BlankRecord(*area);
    }
    return;
  }
  if (n > 0 && dbf.eof) {
    SetError(code::kBeyondRange, "Database " + Quoted(dbf.file_name) + " is past EOF. [SKIP]");
    return;
  }
  if (dbf.record_count == 0 && CountOf(*area) == 0) {
    dbf.bof = dbf.eof = true;
    SetError(code::kBeyondRange, "Database " + Quoted(dbf.file_name) + " is empty. [SKIP]");
    return;
  }
  // Already at the beginning, a backward skip does nothing and reports no error.
  if (n < 0 && dBOF()) return;

  dbf.bof = dbf.eof = false;
  const bool ordered = IndexOrdered();
  bool boundary = false;
  {
    // Released at the end of this block, before the GoTop below takes its own protection.
    ReadProtection protection(ordered);
    int32_t counted = 0;
    // Only visible records count, and counted moves towards the sign of n. From record 1 with
    // record 3 hidden, SKIP(2) reads 2, 3 and 4 and stops on 4.
    while (counted != n) {
      uint32_t target = 0;
      if (n > 0) {
        if (ordered && index_hooks.IndexNextRecord) {
          target = index_hooks.IndexNextRecord();
          boundary = target == dbf.current_record;
        } else {
          target = dbf.current_record + 1;
          // Other programs may have appended since the count was last taken.
          if (target > dbf.record_count) RefreshCount(*area);
        }
        boundary = boundary || target > dbf.record_count;
      } else {
        if (ordered && index_hooks.IndexPriorRecord) {
          target = index_hooks.IndexPriorRecord();
          boundary = target == dbf.current_record;
        } else {
          target = dbf.current_record - 1;
        }
        boundary = boundary || target < 1;
      }
      if (boundary) break;
      if (!ReadRecord(*area, target)) return;
      if (IsVisible(*area)) counted += n > 0 ? 1 : -1;
    }
    if (boundary && n > 0) {
      dbf.current_record = dbf.record_count + 1;
      SetEof(*area, ordered);
      BlankRecord(*area);
      if (ordered) CallIndex(index_hooks.IndexSyncToRecord);
    }
  }
  if (boundary && n < 0) {
    // Running off the start settles on the first visible record with BOF set: SKIP(-5) from record
    // 3 reads 2 and 1, meets 0, and returns to 1 if it is visible.
    GoTop();
    SetBof(*area, ordered);
    if (dbf.eof) BlankRecord(*area);
  }
  if (ordered) CallIndex(index_hooks.IndexAfterMove);
}

void GO(int32_t n) {
  Workarea* area = AreaInUse("GO()");
  if (!area) return;
  error_state.ErrorCode = 0;
  DbfFile& dbf = area->dbf;
  if (n > 0 && static_cast<uint32_t>(n) > dbf.record_count) RefreshCount(*area);
  const bool ordered = IndexOrdered();
  if (dbf.record_count == 0) {
    dbf.bof = dbf.eof = true;
    BlankRecord(*area);
    FailGo(*area, n);
    return;
  }
  dbf.bof = dbf.eof = false;
  // A direct GO lands on a hidden record too, since visibility is not tested here.
  if (n >= 1 && static_cast<uint32_t>(n) <= dbf.record_count) {
    ReadProtection protection(ordered);
    if (!ReadRecord(*area, static_cast<uint32_t>(n))) return;
    if (ordered) {
      CallIndex(index_hooks.IndexSyncToRecord);
      CallIndex(index_hooks.IndexAfterMove);
    }
    return;
  }
  dbf.current_record = dbf.record_count + 1;
  SetEof(*area, ordered);
  FailGo(*area, n);
}

// Out of range is answered with false instead of an error. True means only that GO was called; a
// failed read still shows in the error state.
bool GoIfInRange(int32_t n) {
  if (n < 1 || static_cast<uint32_t>(n) > RecCount()) return false;
  GO(n);
  return true;
}

// Moves without the index hooks, visibility test or count refresh, so an ordered index is not told
// of the new position.
void Dbf4RawGo(int32_t n) {
  Workarea* area = AreaInUse("Dbf4RawGo");
  if (!area) return;
  error_state.ErrorCode = 0;
  DbfFile& dbf = area->dbf;
  if (n <= 0) {
    SetError(code::kBeyondRange, " [Dbf4RawGo]");
    return;
  }
  if (static_cast<uint32_t>(n) > dbf.record_count) {
    dbf.current_record = dbf.record_count + 1;
    dbf.eof = true;
    BlankRecord(*area);
    return;
  }
  uint16_t failure = 0;
  {
    CheckErrorsOff quiet;
    GetDbfRecord(dbf, static_cast<uint32_t>(n));
    // Kept so that the failure can be reported under this routine's name once the quiet span is
    // over.
    failure = error_state.ErrorCode;
  }
  if (failure != 0) {
    SetError(failure, " [Dbf4RawGo]");
    return;
  }
  FillTyped(*area);
}

bool SetIgnoreDel(bool on) {
  Workarea* area = AreaInUse("SetIgnoreDel");
  if (!area) return false;
  const bool previous = area->ignore_deleted;
  area->ignore_deleted = on;
  // Rereads the record in place; it stays current even if the new setting hides it.
  SKIP(0);
  return previous;
}

bool LeaveHiddenRecord() {
  Workarea* area = AreaInUse("LeaveHiddenRecord");
  if (!area || IsVisible(*area)) return false;
  ReleaseLocks(*area);
  const uint32_t left = area->dbf.current_record;
  SKIP(1);
  if (area->dbf.eof) {
    // With no visible record after it, the search turns back from where it began: hidden record 5
    // of 5 skips to 6, returns to 5, then steps to 4 if that is visible.
    GoIfInRange(static_cast<int32_t>(left));
    SKIP(-1);
  }
  return true;
}

}  // namespace sorvel
