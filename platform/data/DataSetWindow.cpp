// DataSet: the window of record buffers, moving over the records and resynchronising.
#include <algorithm>

#include "platform/data/DataLink.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"

namespace sorvel {
namespace {

// Runs `notify` when the scope ends, also by an exception, so that the links learn how the
// window moved even when a fetch failed half way.
template <class F>
struct AtExit {
  F notify;
  ~AtExit() { notify(); }
};
// AtExit is an aggregate, and before C++20 the compiler needs this guide to deduce F from a lambda
// in braces.
template <class F>
AtExit(F) -> AtExit<F>;

}  // namespace

uint8_t* TDataSet::ActiveBuffer() {
  // An open dataset without records still returns its first buffer, so a non-null result does not
  // prove that there is a record.
  if (buffers_.empty()) return nullptr;
  return buffers_[static_cast<size_t>(active_record_)].data();
}

void TDataSet::SetActiveRecord(int index) {
  // An index outside the window is ignored. Row 0 is accepted even when the window is empty.
  if (index >= 0 && index < std::max(record_count_, 1)) active_record_ = index;
}

// ---- Window size ----

void TDataSet::UpdateBufferCount() {
  if (!Active() && buffers_.empty()) return;
  // At least one row, so that a dataset without links still has an active record.
  int wanted = 1;
  for (const TDataSource* source : data_sources_) {
    for (const TDataLink* link : source->links_) wanted = std::max(wanted, link->BufferCount());
  }
  SetBufferCount(wanted);
}

void TDataSet::SetBufferCount(int count) {
  if (count == buffer_count_) return;
  int shift = 0;
  if (count < buffer_count_ && record_count_ > count) {
    // Keep the active record: drop records before it first, then after it.
    shift = std::max(active_record_ - count + 1, 0);
    // Rotation moves the dropped records' buffers behind the kept ones, where they can be freed or
    // reused. Shrinking eight records with row 5 active to three rows gives shift 3: old rows 3 to
    // 5 remain, and the active record is now row 2.
    std::rotate(buffers_.begin(), buffers_.begin() + shift, buffers_.begin() + record_count_);
    record_count_ -= shift;
    active_record_ -= shift;
    current_record_ = current_record_ >= shift ? current_record_ - shift : -1;
    record_count_ = std::min(record_count_, count);
    if (current_record_ >= record_count_) current_record_ = -1;
  }
  // One buffer more than the window is kept, because the fetches read into it before they change
  // any row.
  while (static_cast<int>(buffers_.size()) > count + 1) {
    FreeRecordBuffer(buffers_.back());
    buffers_.pop_back();
  }
  while (static_cast<int>(buffers_.size()) < count + 1) buffers_.push_back(AllocRecordBuffer());
  buffer_count_ = count;
  if (state_ == dsBrowse && record_count_ > 0 && record_count_ < buffer_count_) {
    // Fill the new room: records after the window, then before it at the end of the table.
    const int before = record_count_;
    GetNextRecords();
    if (record_count_ < buffer_count_) {
      const int old_active = active_record_;
      GetPriorRecords();
      // A positive shift counts records lost at the top, a negative one records added there. If
      // two prior records move the active row from 0 to 2, shift falls by 2.
      shift -= active_record_ - old_active;
    }
    if (record_count_ != before || shift != 0) DataEvent(deDataSetScroll, shift);
  } else if (shift != 0) {
    DataEvent(deDataSetScroll, shift);
  }
}

// ---- Filling the window ----

void TDataSet::ClearBuffers() {
  // Resets the counters alone; the buffers stay allocated. Both ends true is how an empty window
  // reads.
  record_count_ = 0;
  active_record_ = 0;
  current_record_ = -1;
  bof_ = eof_ = true;
}

void TDataSet::ActivateBuffers() {
  ClearBuffers();
  eof_ = false;
  // With no records in the window the fetch starts from wherever the cursor is, so the cursor must
  // stand before the first record.
  if (GetNextRecord()) {
    GetNextRecords();
  } else {
    eof_ = true;
  }
  active_record_ = 0;
}

// Puts the cursor on the record of window buffer `index`, by its bookmark flag.
void TDataSet::SetCurrentRecord(int index) {
  // Saves a cursor move, but holds only if code that moves the cursor in another way calls
  // CursorPosChanged.
  if (current_record_ == index) return;
  const uint8_t* buffer = buffers_[static_cast<size_t>(index)].data();
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    // An inserted row carries the bookmark of the record it stands before, so the cursor goes to
    // that record.
    case bfInserted:
      InternalSetToRecord(buffer);
      break;
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
  current_record_ = index;
}

void TDataSet::UpdateCursorPos() {
  if (record_count_ > 0) SetCurrentRecord(active_record_);
}

bool TDataSet::GetNextRecord() {
  TGetMode mode = gmNext;
  if (record_count_ > 0) {
    SetCurrentRecord(record_count_ - 1);
    // The cursor of a record being inserted stands on the record that follows it.
    if (state_ == dsInsert && current_record_ == active_record_ &&
        GetBookmarkFlag(ActiveBuffer()) == bfInserted) {
      // Moving on from there would skip the record that follows the new row.
      mode = gmCurrent;
    }
  }
  // Fetched into the spare buffer, so a failed fetch leaves the rows as they were.
  uint8_t* scratch = buffers_[static_cast<size_t>(record_count_)].data();
  if (GetRecord(scratch, mode, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (record_count_ == buffer_count_) {
    // The full window scrolls: A B C with D in the spare becomes B C D, and A's buffer is the new
    // spare. The active row drops by one to stay on its record, unless that record was A.
    std::rotate(buffers_.begin(), buffers_.begin() + 1, buffers_.begin() + record_count_ + 1);
    if (active_record_ > 0) --active_record_;
  } else {
    ++record_count_;
  }
  current_record_ = record_count_ - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (record_count_ > 0) SetCurrentRecord(0);
  uint8_t* scratch = buffers_[static_cast<size_t>(record_count_)].data();
  if (GetRecord(scratch, gmPrior, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  // The fetched record goes to the front: A B C with Z in the spare becomes Z A B C. With room
  // left the window grows to four rows; when full, C's buffer becomes the spare.
  std::rotate(buffers_.begin(), buffers_.begin() + record_count_,
              buffers_.begin() + record_count_ + 1);
  if (record_count_ < buffer_count_) {
    ++record_count_;
    ++active_record_;
  } else if (active_record_ < record_count_ - 1) {
    // Follows the active record down one row. If it was in the last row it has left the window,
    // and the last row stays active.
    ++active_record_;
  }
  current_record_ = 0;
  return true;
}

void TDataSet::GetNextRecords() {
  while (record_count_ < buffer_count_ && GetNextRecord()) {
  }
}

void TDataSet::GetPriorRecords() {
  while (record_count_ < buffer_count_ && GetPriorRecord()) {
  }
}

// ---- Moving ----

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  {
    // The block ends before DoAfterScroll, so the links have heard of the new window when
    // AfterScroll handlers run.
    AtExit notify{[this] {
      bof_ = true;
      DataEvent(deDataSetChange);
    }};
    InternalFirst();
    eof_ = false;
    if (GetNextRecord()) {
      GetNextRecords();
    } else {
      eof_ = true;
    }
    active_record_ = 0;
  }
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  {
    AtExit notify{[this] {
      eof_ = true;
      DataEvent(deDataSetChange);
    }};
    InternalLast();
    bof_ = false;
    if (GetPriorRecord()) {
      GetPriorRecords();
    } else {
      bof_ = true;
    }
    // The last record fetched from the end is the bottom row; the limit keeps row 0 for an empty
    // table.
    active_record_ = std::max(record_count_ - 1, 0);
  }
  DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  if (!((distance > 0 && !eof_) || (distance < 0 && !bof_))) return 0;
  DoBeforeScroll();
  int moved = 0;
  {
    int shift = 0;
    AtExit notify{[&] { DataEvent(deDataSetScroll, shift); }};
    // An end flag is set by a step that fails, not by reaching the end record. Among three
    // records, two Next calls from the first reach the last with Eof() false; a third moves 0 and
    // sets it.
    bof_ = eof_ = false;
    for (; distance > 0; --distance) {
      if (active_record_ < record_count_ - 1) {
        ++active_record_;
      } else {
        // Read before the fetch, which may itself fill the window. The rows scroll only if it was
        // already full.
        const bool full = record_count_ == buffer_count_;
        if (!GetNextRecord()) {
          eof_ = true;
          break;
        }
        if (full) ++shift;
        active_record_ = record_count_ - 1;
      }
      ++moved;
    }
    for (; distance < 0; ++distance) {
      if (active_record_ > 0) {
        --active_record_;
      } else {
        if (!GetPriorRecord()) {
          bof_ = true;
          break;
        }
        // A record added at the top pushes the others down whether or not the window was full, so
        // this needs no such test.
        --shift;
        active_record_ = 0;
      }
      --moved;
    }
  }
  DoAfterScroll();
  return moved;
}

// Rebuilds the window around the cursor's record: at the active row, or centred.
void TDataSet::Resync(TResyncModes mode) {
  if (buffers_.empty()) return;
  uint8_t* scratch = buffers_[static_cast<size_t>(record_count_)].data();
  // The exact mode raises if the record is gone. Otherwise the next record is tried, then the
  // prior one, and the window is emptied if none can be fetched.
  if (mode & rmExact) {
    CursorPosChanged();
    if (GetRecord(scratch, gmCurrent, true) != grOK) DatabaseError(kTextRecordNotFound);
  } else if (GetRecord(scratch, gmCurrent, false) != grOK &&
             GetRecord(scratch, gmNext, false) != grOK &&
             GetRecord(scratch, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange);
    return;
  }
  // The number of rows wanted above the record. Centred in five rows that is 2, in four rows 1.
  const int before =
      (mode & rmCenter) ? (buffer_count_ - 1) / 2 : std::min(active_record_, buffer_count_ - 1);
  // The fetched record becomes row 0, and the count of 1 discards the rest of the old window.
  std::swap(buffers_[0], buffers_[static_cast<size_t>(record_count_)]);
  record_count_ = 1;
  active_record_ = 0;
  current_record_ = 0;
  bof_ = eof_ = false;
  AtExit notify{[this] { DataEvent(deDataSetChange); }};
  while (active_record_ < before && GetPriorRecord()) {
  }
  // Rows still free below are filled first, then those above. For the last of ten records, with
  // five rows and two wanted above, the window starts as 8 to 10, finds nothing after it and takes
  // 7 and 6, so the active row ends at 4.
  GetNextRecords();
  GetPriorRecords();
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  DoBeforeRefresh();
  // Makes Resync keep the active record, or a neighbour if the refresh has removed it.
  UpdateCursorPos();
  InternalRefresh();
  Resync(0);
  DoAfterRefresh();
}

// ---- Bookmarks ----

TBookmark TDataSet::GetBookmark() {
  CheckActive();
  const uint8_t* buffer = ActiveBuffer();
  // A row being inserted has no bookmark either; Insert and LocateRecord test for the empty
  // result.
  if (record_count_ == 0 || GetBookmarkFlag(buffer) != bfCurrent) return {};
  TBookmark bookmark(static_cast<size_t>(bookmark_size_));
  GetBookmarkData(buffer, bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  // The exact mode also forgets the remembered cursor row, which the jump has made stale.
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

// The defaults walk to the record and back; a subclass that can tell cheaper overrides them.
bool TDataSet::BookmarkValid(const TBookmark& bookmark) {
  // The size is checked because InternalGotoBookmark receives a bare pointer and no length.
  if (!Active() || bookmark.empty() || static_cast<int>(bookmark.size()) != bookmark_size_)
    return false;
  // The cursor is left where the test took it; forgetting its row makes the next UpdateCursorPos
  // bring it back to the active record.
  CursorPosChanged();
  try {
    InternalGotoBookmark(bookmark.data());
    return GetRecord(TempBuffer(), gmCurrent, false) == grOK;
  } catch (const EDatabaseError&) {
    return false;
  }
}

int TDataSet::CompareBookmarks(const TBookmark* first, const TBookmark* second) {
  const bool no_first = !first || first->empty();
  const bool no_second = !second || second->empty();
  // An empty bookmark counts as null: null against a set one gives 1, the reverse -1.
  if (no_first || no_second) return no_first == no_second ? 0 : (no_first ? 1 : -1);
  return 0;
}

}  // namespace sorvel
