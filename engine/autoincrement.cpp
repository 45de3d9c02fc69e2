// autoincrement: handing out the next values of autoincrement fields.
#include "engine/autoincrement.h"

#include "engine/binary_fields.h"
#include "engine/dbase7_header.h"
#include "engine/foxpro_header.h"

namespace sorvel {
namespace {

// Gives a new record its autoincrement values from counters kept in the table header. For each
// such field the counter is read, its value goes into the record buffer and the following value is
// written back at once, at a place in the descriptor that depends on the header kind.
uint32_t CounterAt(const DbfFile& dbf) {
  return dbf.kind() == HeaderKind::kLong ? kDbase7AutoNextAt : kFoxProAutoNextAt;
}

}  // namespace

bool IsAutoIncrement(const FieldDescriptor& field) {
  return field.type == '+' || (field.type == 'I' && (field.flags & kFieldAutoIncrement));
}

uint16_t TakeAutoIncrementValues(DbfFile& dbf) {
  for (FieldDescriptor& field : dbf.fields) {
    if (!IsAutoIncrement(field) || field.length != kBinaryIntegerSize) continue;
    const uint64_t counter_at = uint64_t{field.descriptor_offset} + CounterAt(dbf);
    uint8_t counter[kBinaryIntegerSize];
    size_t received = 0;
    if (uint16_t failure = dbf.file.ReadAt(counter_at, counter, sizeof counter, &received)) {
      return failure;
    }
    // After a short read the counter already held in memory is used.
    if (received == sizeof counter) {
      field.autoincrement_next = ReadBinaryInteger(counter, FieldCoding::kFoxPro);
    }
    const int32_t value = static_cast<int32_t>(field.autoincrement_next);
    // The record follows the field's own coding, while the header counter is little-endian even
    // for dBase 7.
    WriteBinaryInteger(dbf.record.data() + field.offset, field.coding, value);
    // A step of 0 counts as 1: with 7 as the next value, the record gets 7 and the header 8.
    field.autoincrement_next += field.autoincrement_step == 0 ? 1u : field.autoincrement_step;
    WriteBinaryInteger(counter, FieldCoding::kFoxPro, static_cast<int32_t>(field.autoincrement_next));
    if (uint16_t failure = dbf.file.WriteAt(counter_at, counter, sizeof counter)) return failure;
  }
  return 0;
}

}  // namespace sorvel
