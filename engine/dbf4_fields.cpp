// dbf4_fields: the field functions of the selected workarea, the blank record, and filling the
// typed record after a move: every slot, or in convert-on-read mode each slot when it is read.
#include <algorithm>
#include <cstring>

#include "dates/TimeDate.h"
#include "engine/dbf4_internal.h"
#include "engine/SvUtils.h"
#include "engine/svcommon.h"

namespace sorvel {
namespace {

constexpr int kCenturyDateLength = 10;
constexpr int kShortDateLength = 8;

// The field descriptor of field n, or null after failing with "Invalid field number.".
const FieldDescriptor* FieldOf(int n, const char* function, bool allow_zero = false) {
  // A workarea in use means the engine has started; the operation's name is built only to fail.
  Workarea* area = CurrentWorkarea();
  if (!area) area = AreaInUse((std::string(function) + "()").c_str());
  if (!area) return nullptr;
  static const FieldDescriptor kDeletionFlag{"", ' ', 1, 0, 0};
  if (allow_zero && n == 0) return &kDeletionFlag;
  if (n < 1 || n > static_cast<int>(area->dbf.fields.size())) {
    SetError(code::kInvalidParameter, std::string("Invalid field number. [") + function + "(" +
                                          std::to_string(n) + ")]");
    return nullptr;
  }
  return &area->dbf.fields[n - 1];
}

}  // namespace

void FillTyped(Workarea& area) {
  if (!area.convert_on_read) {
    FillWholeTyped(area);
    return;
  }
  area.typed[0] = area.dbf.record[0] == kDeletedFlag ? 1 : 0;
  ++area.move_generation;
  area.read_before = area.read_now;
  area.read_now = 0;
}

void FillWholeTyped(Workarea& area) {
  sorvel::RecordToTyped(area.layout, area.dbf.record.data(), area.typed, area.inexact.data(),
                        area.nulls.data());
  area.settled_generation = area.move_generation;
}

namespace {

void ConvertOne(Workarea& area, size_t i) {
  RecordToTypedSlot(area.layout, i, area.dbf.record.data(), area.typed, area.inexact.data(),
                    area.nulls.data());
  area.slot_generation[i] = area.move_generation;
}

}  // namespace

void ConvertSlot(Workarea& area, size_t i) {
  const size_t slots = area.layout.slots.size();
  if (area.read_now == 0 && area.read_before == slots) {
    // A caller that read every field of the last record reads every field of this one: converted
    // together they cost less. No slot holds this record yet, so none is overwritten.
    FillWholeTyped(area);
    area.read_now = slots;
    return;
  }
  ConvertOne(area, i);
  ++area.read_now;
}

void SettleTyped(Workarea& area) {
  if (area.settled_generation == area.move_generation) return;
  for (size_t i = 0; i < area.layout.slots.size(); ++i) {
    if (!area.SlotCurrent(i)) ConvertOne(area, i);
  }
  area.settled_generation = area.move_generation;
}

void BlankRecord(Workarea& area) {
  BlankRecordBytes(area.layout, area.dbf.record.data(), area.dbf.record.size());
  FillWholeTyped(area);
}

char FieldType(int n) {
  const FieldDescriptor* field = FieldOf(n, "FieldType");
  return field ? field->type : ' ';
}

int FieldLen(int n) {
  const FieldDescriptor* field = FieldOf(n, "FieldLen");
  if (!field) return 0;
  if (field->type == 'D') return date_settings.CenturyOn ? kCenturyDateLength : kShortDateLength;
  return field->length;
}

int FieldDec(int n) {
  const FieldDescriptor* field = FieldOf(n, "FieldDec");
  return field ? field->decimals : 0;
}

uint8_t* ConvertedFieldAddress(int n) {
  Workarea* area = CurrentWorkarea();
  if (area && n >= 0 && static_cast<size_t>(n) <= area->layout.slots.size()) return SlotOf(*area, n);
  FieldOf(n, "FieldAddress", true);  // the failure
  return nullptr;
}

std::string Field(int n) {
  const FieldDescriptor* field = FieldOf(n, "Field");
  return field ? field->name : std::string();
}

int FieldNo(const std::string& name) {
  Workarea* area = AreaInUse("FieldNo()");
  if (!area) return 0;
  std::string wanted = name.substr(0, FieldNameLimit(area->dbf.kind()));
  while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();
  wanted = UpperText(std::move(wanted));
  // Names are read with only their ASCII letters in capitals (other bytes depend on the table's
  // page), so both sides are compared in capitals.
  for (size_t i = 0; i < area->dbf.fields.size(); ++i) {
    if (UpperText(area->dbf.fields[i].name) == wanted) return static_cast<int>(i + 1);
  }
  return 0;
}

int FieldCount() {
  Workarea* area = AreaInUse("FieldCount()");
  return area ? static_cast<int>(area->dbf.fields.size()) : 0;
}

bool FieldInexact(int n) {
  if (!FieldOf(n, "FieldInexact")) return false;
  Workarea& area = *CurrentWorkarea();
  SlotOf(area, n);
  return area.inexact[n - 1] != 0;
}

bool FieldIsNull(int n) {
  if (!FieldOf(n, "FieldIsNull")) return false;
  Workarea& area = *CurrentWorkarea();
  SlotOf(area, n);
  return area.nulls[n - 1] != 0;
}

std::string_view FieldText(int n) {
  const FieldDescriptor* field = FieldOf(n, "FieldText");
  if (!field) return {};
  const DbfFile& dbf = CurrentWorkarea()->dbf;
  return {reinterpret_cast<const char*>(dbf.record.data()) + field->offset, field->length};
}

double FieldDayNumber(int n) {
  const FieldDescriptor* field = FieldOf(n, "FieldDayNumber");
  if (!field || field->type != 'D') return kNoDate;
  Workarea& area = *CurrentWorkarea();
  return DateSlotDayNumber(area.layout.slots[n - 1], SlotOf(area, n), area.dbf.record.data());
}

void ClearRecord() {
  if (Workarea* area = AreaInUse("ClearRecord")) BlankRecord(*area);
}

void RecordToTyped() {
  if (Workarea* area = AreaInUse("RecordToTyped")) FillWholeTyped(*area);
}

void TypedToRecord() {
  if (Workarea* area = AreaInUse("TypedToRecord")) {
    SettleTyped(*area);
    sorvel::TypedToRecord(area->layout, area->typed, area->dbf.record.data());
  }
}

bool SetConvertOnRead(bool on) {
  Workarea* area = AreaInUse("SetConvertOnRead");
  if (!area) return false;
  const bool previous = area->convert_on_read;
  if (on == previous) return previous;
  // Out of the mode every slot holds the current record, so the mode starts settled.
  if (!on) SettleTyped(*area);
  area->convert_on_read = on;
  return previous;
}

bool ConvertOnRead() {
  Workarea* area = AreaInUse("ConvertOnRead");
  return area && area->convert_on_read;
}

}  // namespace sorvel
