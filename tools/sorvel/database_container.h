// database_container: the long field names a Visual FoxPro database container (.dbc) keeps for
// the tables that belong to it. The container is itself a table with, among others, OBJECTID and
// PARENTID (I), OBJECTTYPE and OBJECTNAME (C): one "Table" object named as the table, and its
// "Field" objects, in field order, named with the long names. Nothing else of it is read.
#pragma once

#include <string>
#include <vector>

#include "engine/svdbflow.h"

namespace sorvel::tool {

// One long name per field of `table`, or nothing when the table names no container, the
// container cannot be read, or its fields of the table do not match the table's.
std::vector<std::string> LongFieldNames(DbfFile& table);

}  // namespace sorvel::tool
