// ucommon_dbffields: the field definition strings of a table ("title, C, 20, 0"), read from an
// open table and turned into a new table.
#include <cstdio>

#include "components/ucommon.h"
#include "engine/SvUtils.h"
#include "engine/dbf4.h"
#include "engine/field_definitions.h"
#include "engine/svcommon.h"
#include "engine/svdbflow.h"

namespace sorvel {
namespace {

// Converts a table's structure to text lines and back. FillDbfFieldsFromTable writes one line for
// each field of the current workarea, and CreateTableFromFields parses such lines into descriptors
// and creates the file from them. Both pass through ParseFieldDefinition, so the lines listed
// already carry its corrections.
std::string DefinitionLine(const std::string& name, char type, int length, int decimals) {
  return name + ", " + std::string(1, type) + ", " + std::to_string(length) + ", " +
         std::to_string(decimals);
}

std::string CorrectionWarning(const std::string& component, const ParsedFieldDefinition& parsed) {
  const FieldDescriptor& w = parsed.written;
  const FieldDescriptor& c = parsed.corrected;
  char text[256];
  // A message longer than 255 characters is cut, not written past the buffer.
  std::snprintf(text, sizeof text,
                "Invalid field definition for %s: %s,%s,%d,%d. Will use corrected definition: "
                "%s,%s,%d,%d",
                component.c_str(), w.name.c_str(), std::string(1, w.type).c_str(), w.length,
                w.decimals, c.name.c_str(), std::string(1, c.type).c_str(), c.length, c.decimals);
  return OemToAnsiText(text);
}

}  // namespace

void TSvDataSet::FillDbfFieldsFromTable() {
  // Cleared before the workarea is looked up, so that no open table leaves an empty list, not an
  // old one.
  DbfFields.clear();
  const Workarea* area = CurrentWorkarea();
  if (!area) return;
  for (const FieldDescriptor& field : area->dbf.fields) {
    const std::string name = LowerText(field.name).substr(0, kFieldNameLimit);
    const std::string line = DefinitionLine(name, field.type, field.length, field.decimals);
    const auto parsed = ParseFieldDefinition(line);
    // A line that does not parse falls back to the table's own descriptor.
    const FieldDescriptor& f = parsed ? parsed->corrected : field;
    DbfFields.push_back(DefinitionLine(name, f.type, f.length, f.decimals));
  }
}

bool TSvDataSet::CreateTableFromFields() {
  if (DbfFields.empty()) {
    ShowDatasetMessage(OemToAnsiText("FieldList.Count is <= 0 trying to create a database"));
    return false;
  }
  std::vector<FieldDescriptor> fields;
  for (const std::string& line : DbfFields) {
    const auto parsed = ParseFieldDefinition(line);
    if (!parsed) return false;  // a line without its four items abandons the table
    // A dropped definition is left out without a message; the remaining fields still make the
    // table.
    if (parsed->dropped) continue;
    if (parsed->changed()) ShowDatasetMessage(CorrectionWarning(Name, *parsed));
    fields.push_back(parsed->corrected);
  }
  // Stays in force until the function returns; success is read from error_state.
  CheckErrorsOff quiet;
  DbfFile dbf;
  CreateDbf(dbf, dbf_file_name_, fields);
  return error_state.ErrorCode == 0;
}

}  // namespace sorvel
