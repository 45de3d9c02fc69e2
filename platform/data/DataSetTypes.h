// DataSetTypes: the states of a dataset and the words of its record-buffer protocol.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace sorvel {

class TDataSet;
class EDatabaseError;

// Inactive: closed. Browse: moving over records. Edit and Insert: a record is being changed or
// made. SetKey: a search key is being set. CalcFields: calculated fields of one buffer are being
// computed. Filter: a record is being offered to the filter. NewValue: a new value is being set
// outside the record buffers.
enum TDataSetState : uint8_t {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
};

// Which record GetRecord fetches, and what it found.
enum TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum TGetResult : uint8_t { grOK, grBOF, grEOF, grError };

// What a record buffer holds: a record of the cursor, the crack before the first or after the
// last record, or a record being inserted.
enum TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

// Resync: rmExact fails when the cursor's record is gone instead of taking a neighbour; rmCenter
// puts that record in the middle of the buffer window instead of at the active row.
enum TResyncMode : uint8_t { rmExact = 1, rmCenter = 2 };
using TResyncModes = uint8_t;

// Locate options: bit 0 compares text without regard to case, bit 1 lets a key match the start
// of the field's text.
enum TLocateOption : uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = uint8_t;

// What the dataset tells its data sources and links.
enum TDataEvent : uint8_t {
  deFieldChange,      // info: the field
  deRecordChange,     // the active record's values changed
  deDataSetChange,    // the buffer window was rebuilt
  deDataSetScroll,    // info: how far the window's records moved
  deLayoutChange,     // fields were added, moved, shown or hidden
  deUpdateRecord,     // controls must write their pending edits
  deUpdateState,      // the state changed
  deCheckBrowseMode,  // the dataset is about to leave the edit or insert state
};

// An error event's answer: give up with the error, stop silently, or try again.
enum TDataAction : uint8_t { daFail, daAbort, daRetry };

using TBookmark = std::vector<uint8_t>;
using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
using TDataSetErrorEvent = std::function<void(TDataSet&, const EDatabaseError&, TDataAction&)>;
using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

}  // namespace sorvel
