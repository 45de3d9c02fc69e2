// autoincrement: the counters of autoincrement fields, kept in their descriptors in the table
// header: Visual FoxPro's I fields flagged 0x08 (the next value at descriptor offset 19 and the
// step at 23), dBase 7's + fields (the next value at descriptor offset 40, step 1), little-endian.
// Each append takes the next value and writes the counter back, under the append lock, so
// programs appending at the same time never hand out one value twice.
#pragma once

#include "engine/svdbflow.h"

namespace sorvel {

bool IsAutoIncrement(const FieldDescriptor& field);
// Puts each autoincrement field's next value into the record buffer and advances its counter in
// the file; the counter is read from the file first, as another program may have appended.
// Returns the file layer's code of a failure, 0 when all went well.
uint16_t TakeAutoIncrementValues(DbfFile& dbf);

}  // namespace sorvel
