// dbf4: the workareas of the table engine and the procedural interface on them.
// 33 numbered workareas, one of them selected; each is empty or holds one open table (a
// Workarea). Every operation acts on the selected workarea: USE opens a table there, GoTop,
// GoBottom, SKIP and GO move its current record, the field functions describe its fields and give
// the current record's values in the typed record (typed_record.h). APPEND, REPLACE, DeleteRec,
// RecallRec and Poke change the table; in shared use they need the locks RLock and ALock take
// (byte-range locks far above the data, see dbf4_locks.cpp). Indexes and memo files are
// reached only through the two hook tables below, which their subsystems fill when they start, so
// the engine runs with or without them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/svdbflow.h"
#include "engine/typed_record.h"

namespace sorvel {

inline constexpr int kWorkareaCount = 33;

// The lock regions of a table file (dbf4_locks.cpp has their layout); the index semaphore locks
// the header byte too.
inline constexpr uint64_t kLockBase = 0x40000000;
inline constexpr uint64_t kHeaderByteOffset = kLockBase;
inline constexpr uint64_t kAppendLockOffset = kLockBase + 1;
inline constexpr size_t kAliasLimit = 64;

// State a subsystem keeps per workarea (the memo file, the index); the workarea owns it.
struct WorkareaExtension {
  virtual ~WorkareaExtension() = default;
};

enum class LockState : uint8_t { kNone, kAppendLock, kRecordLocks };

struct Workarea {
  DbfFile dbf;
  std::string alias;  // upper case, unique among the workareas
  bool exclusive = false;
  bool exclusive_by_reopen = false;  // exclusive use came from ReopenTable, not from USE
  bool ignore_deleted = false;  // navigation passes over deleted records

  TypedLayout layout;
  uint8_t* typed = nullptr;  // the typed record: owned_typed, or the caller's buffer
  size_t typed_size = 0;
  bool owns_typed = false;
  std::vector<uint8_t> owned_typed;
  std::vector<uint8_t> inexact;  // per field: the slot does not hold the stored value exactly
  std::vector<uint8_t> nulls;    // per field: _NullFlags marks the value null
  std::vector<uint8_t> swap;     // a second typed record, used while replacing
  // Convert-on-read mode (SetConvertOnRead): a move counts one generation and converts nothing;
  // slot i holds the current record once it was converted at the move generation, or once every
  // slot was (settled_generation). Out of the mode no move counts, so every slot holds it.
  bool convert_on_read = false;
  uint64_t move_generation = 0;
  uint64_t settled_generation = 0;
  std::vector<uint64_t> slot_generation;
  bool SlotCurrent(size_t i) const {
    return settled_generation == move_generation || slot_generation[i] == move_generation;
  }
  // Slots converted because they were read, at this generation and at the one before.
  size_t read_now = 0;
  size_t read_before = 0;

  LockState lock_state = LockState::kNone;
  // The count was taken from the file size under our append lock; nobody else can append until
  // we unlock, so it needs no new look at the size before then.
  bool count_held = false;
  uint16_t record_lock_count = 0;
  std::vector<uint32_t> locked_records;  // most recent first

  std::unique_ptr<WorkareaExtension> memo_state;
  std::unique_ptr<WorkareaExtension> index_state;
};

struct WorkareaTable {
  std::unique_ptr<Workarea> areas[kWorkareaCount + 1];  // 1 to 33; slot 0 unused
  uint8_t CurrentArea = 1;
};
inline WorkareaTable workareas;

// Process-wide settings USE reads. Whether OpenDbf takes the record count from the file size is
// dbf_open_settings.compute_record_count (svdbflow.h).
struct Dbf4Settings {
  std::optional<uint8_t> open_mode_override;  // replaces the sharing mode USE would choose
  bool table_is_ansi = false;                 // off: text is OEM on disk and converted
  // The character set of the tables USE opens, by name (code_pages.h); empty: what each table
  // declares, and for a table that declares none the OEM or ANSI page as table_is_ansi says.
  std::string table_encoding;
};
inline Dbf4Settings dbf4_settings;

// The engine's calls into the index subsystem. The engine calls a slot only when `present` is
// set and, for most, only when IndexOrderActive says an index order controls the workarea.
struct IndexHooks {
  bool present = false;
  bool (*IndexOrderActive)() = nullptr;
  uint32_t (*IndexFirstRecord)() = nullptr;  // record count + 1 when the order is empty
  uint32_t (*IndexLastRecord)() = nullptr;   // record count + 1 when the order is empty
  uint32_t (*IndexNextRecord)() = nullptr;   // unchanged at the end
  uint32_t (*IndexPriorRecord)() = nullptr;  // unchanged at the start
  bool (*IndexAtEof)() = nullptr;
  bool (*IndexAtBof)() = nullptr;
  void (*IndexSyncToRecord)() = nullptr;
  void (*IndexAfterMove)() = nullptr;
  void (*IndexSetBof)() = nullptr;
  void (*IndexSetEof)() = nullptr;
  void (*IndexReadSemaphore)(bool on) = nullptr;
  void (*IndexLockSemaphore)(bool on) = nullptr;
  // After an appended record went to the table, which may hold it back, and before its keys: the
  // index holds its writes behind the records held, or has them written first.
  void (*IndexBeforeKeys)() = nullptr;
  void (*IndexAddKeys)() = nullptr;
  // Before `table`, the selected workarea's table file, is flushed or its header written: the
  // index writes what it holds behind the table's records. 0 or the failure's code.
  uint16_t (*IndexSettle)(const File& table) = nullptr;
  void (*IndexBeforeReplace)() = nullptr;
  // With the new record in the buffer, before it is written: walks every tag to the entries the
  // rewrite will move, so that a damaged node fails the change before anything is written.
  void (*IndexCheckReplace)() = nullptr;
  void (*IndexAfterReplace)() = nullptr;
  void (*IndexClose)() = nullptr;
};
inline IndexHooks index_hooks;

// The engine's calls into the memo subsystem; each is called only when filled.
struct MemoHooks {
  void (*MemoOpen)(const std::string& table_without_extension) = nullptr;
  void (*MemoClose)() = nullptr;
  // The text of a memo of the selected workarea as lines; false when it cannot be read.
  bool (*MemoTextDevice)(int32_t memo_reference, std::vector<std::string>& lines) = nullptr;
  // Before `file`, a memo file or a table's, is flushed or changes its sharing: the memo writes
  // what exclusive use held back. 0 or the file's code.
  uint16_t (*MemoSettle)(const File& file) = nullptr;
};
inline MemoHooks memo_hooks;

// Workareas.
void Select(int n);
uint8_t CurrentAreaNumber();
// Null when the selected workarea is empty.
inline Workarea* CurrentWorkarea() { return workareas.areas[workareas.CurrentArea].get(); }
void USE(const std::string& command, uint8_t* buffer = nullptr, size_t size = 0);
// The page USE takes for an opened table's text: the table_encoding choice, else what the table
// declares, else the OEM or ANSI page as table_is_ansi says. Empty, with the reason in `problem`,
// when the choice or the table's .cpg file names a set that cannot be converted.
std::optional<CodePage> CodePageForUse(const DbfFile& dbf, std::string& problem);
void UseWithTranslation(const std::string& command, uint8_t* buffer, size_t size,
                        TranslateProc write_translation, TranslateProc read_translation);
void CloseArea();
void CloseAllAreas();

// Fields of the selected workarea, numbered from 1.
char FieldType(int n);
int FieldLen(int n);
int FieldDec(int n);
// The slot in the typed record; 0 gives the deletion flag. In convert-on-read mode the slot is
// converted by this call when the current record has not filled it yet. Read for every field of
// every record, so a slot that holds the current record is found inline.
uint8_t* ConvertedFieldAddress(int n);
inline uint8_t* FieldAddress(int n) {
  const Workarea* area = CurrentWorkarea();
  if (area && n > 0 && static_cast<size_t>(n) <= area->slot_generation.size() &&
      area->SlotCurrent(static_cast<size_t>(n - 1))) {
    return area->typed + area->layout.slots[n - 1].typed_offset;
  }
  return ConvertedFieldAddress(n);
}
std::string Field(int n);
int FieldNo(const std::string& name);
int FieldCount();
// Whether the current record's value of field n is not held exactly by its slot (a number beyond
// a 32-bit slot, which then saturates, or beyond the digits a 6-byte real gives back); its stored
// text, FieldText, is kept on writing while the slot is left unchanged.
bool FieldInexact(int n);
std::string_view FieldText(int n);  // the field as stored in the record buffer
// Whether the current record's value of field n is null (Visual FoxPro's _NullFlags); its slot
// then holds what an empty field gives.
bool FieldIsNull(int n);
// The date field n holds in the typed record, with its century whatever the display shows (the
// stored date while its slot shows it); kNoDate for an empty date or a field of another type.
double FieldDayNumber(int n);
void ClearRecord();

// The typed record of the selected workarea from its record buffer, and back.
void RecordToTyped();
void TypedToRecord();

// Convert-on-read mode of the selected workarea; off after USE, kept across moves, ended with the
// workarea. Off, every move fills every slot. On, a move fills only the deletion flag and each
// slot is converted when FieldAddress (or FieldInexact, FieldIsNull, FieldDayNumber) asks for it,
// so navigation costs what reading the records costs. The contract then: read a slot only
// through a FieldAddress call made after the last move; an address kept across a move may show
// an earlier record. A caller writing into a slot fetches its address after the move too, as
// before a REPLACE, or the write may be overwritten by the slot's conversion. Whatever needs the
// whole typed record (APPEND, REPLACE, TypedToRecord, ClearRecord, switching the mode off,
// SettleTyped) converts every slot not yet converted first, so writes behave as with the mode
// off. Dates show the date settings of the moment they are converted. Returns the previous mode.
bool SetConvertOnRead(bool on);
bool ConvertOnRead();
// Converts every slot of `area` the current record has not filled yet: for callers that copy the
// whole typed record or keep its addresses.
void SettleTyped(Workarea& area);

// Position.
uint32_t RecNo();
uint32_t RecCount();
uint16_t RecSize();
bool dEOF();
bool dBOF();
void GoTop();
void GoBottom();
void SKIP(int32_t n = 1);
void GO(int32_t n);
bool GoIfInRange(int32_t n);
void Dbf4RawGo(int32_t n);
bool SetIgnoreDel(bool on);
bool LeaveHiddenRecord();
void RefreshRecCount();

// Locks of the selected workarea (dbf4_locks.cpp). A workarea holds either the append lock or
// record locks, never both. Each lock is tried once: one another program holds fails at once. A
// table in exclusive use takes no operating-system locks; only the bookkeeping is kept.
inline constexpr int32_t kUnlockOldest = -1;  // UnlockRec arguments besides a record number
inline constexpr int32_t kUnlockNewest = -2;
inline constexpr int32_t kUnlockAll = -3;
bool ALock();
bool RLock();  // the current record
bool IsLocked(uint32_t record_number);
bool UnlockRec(int32_t n);
void Unlock();
// The header byte guards the index semaphore file of the selected workarea's table.
bool LockHeaderByte();
void UnlockHeaderByte();
// Reopens the table file for exclusive or shared use; 0 or the file layer's code. The workarea's
// locks are taken again after a reopen for shared use.
uint16_t ReopenTable(bool exclusive);

// Changing records of the selected workarea (dbf4_editing.cpp, dbf4_peek_poke.cpp).
void APPEND();     // the typed record as a new last record, which becomes current
// `count` records in the record layout, back to back, each as APPEND stores it (the typed record
// gives it back unchanged: typed_record.h), appended with their index keys and autoincrement
// values; the last becomes current. The number appended: all, or those before the first that
// failed (reported as APPEND reports).
uint32_t AppendRecords(const uint8_t* records, uint32_t count);
void REPLACE();    // the typed record over the current record
void DeleteRec();
void RecallRec();
// One field (0: the deletion flag) of any record straight in the file, as stored.
std::string Peek(int field, int32_t record_number);
void Poke(const std::string& text, int field, int32_t record_number);

// Module start-up and shutdown (lifecycle.cpp).
void StartDbf4();
void ShutdownDbf4();

}  // namespace sorvel
