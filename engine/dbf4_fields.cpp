// dbf4_fields: the field functions of the selected workarea and the blank record.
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
  Workarea* area = AreaInUse((std::string(function) + "()").c_str());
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
  sorvel::RecordToTyped(area.layout, area.dbf.record.data(), area.typed, area.inexact.data());
}

void BlankRecord(Workarea& area) {
  std::fill(area.dbf.record.begin(), area.dbf.record.end(), ' ');
  FillTyped(area);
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

uint8_t* FieldAddress(int n) {
  if (!FieldOf(n, "FieldAddress", true)) return nullptr;
  Workarea& area = *CurrentWorkarea();
  return n == 0 ? area.typed : area.typed + area.layout.slots[n - 1].typed_offset;
}

std::string Field(int n) {
  const FieldDescriptor* field = FieldOf(n, "Field");
  return field ? field->name : std::string();
}

int FieldNo(const std::string& name) {
  Workarea* area = AreaInUse("FieldNo()");
  if (!area) return 0;
  std::string wanted = name.substr(0, kFieldNameLimit);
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
  return CurrentWorkarea()->inexact[n - 1] != 0;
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
  const Workarea& area = *CurrentWorkarea();
  const TypedSlot& slot = area.layout.slots[n - 1];
  return DateSlotDayNumber(slot, area.typed + slot.typed_offset, area.dbf.record.data());
}

void ClearRecord() {
  if (Workarea* area = AreaInUse("ClearRecord")) BlankRecord(*area);
}

void RecordToTyped() {
  if (Workarea* area = AreaInUse("RecordToTyped")) FillTyped(*area);
}

void TypedToRecord() {
  if (Workarea* area = AreaInUse("TypedToRecord")) {
    sorvel::TypedToRecord(area->layout, area->typed, area->dbf.record.data());
  }
}

}  // namespace sorvel
