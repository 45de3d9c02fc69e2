// database_container: reading the long field names out of a database container.
#include "tools/sorvel/database_container.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "engine/SvUtils.h"
#include "engine/binary_fields.h"
#include "engine/file_names.h"
#include "engine/foxpro_header.h"
#include "engine/svcommon.h"

namespace sorvel::tool {
namespace {

// Finds the long names of a table's fields in the container its header links to. LongFieldNames
// checks the header flag, has ContainerPath locate the file and ReadObjects load its undeleted
// records, then picks the table's object by name and its fields by parent id. A container that is
// not found, cannot be opened or does not match gives an empty result. Opening it borrows the
// engine's global file mode and error code, which ReadObjects puts back or clears.
struct ContainerObject {
  int32_t id = 0;
  int32_t parent = 0;
  std::string type;
  std::string name;
};

// The backlink as a path beside the table; it is written with backslashes.
std::string ContainerPath(DbfFile& table) {
  std::string link = DatabaseBacklink(table);
  if (link.empty()) return "";
  std::replace(link.begin(), link.end(), '\\', '/');
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(table.file_name).parent_path();
  const fs::path path = fs::path(link).is_absolute() ? fs::path(link) : folder / link;
  std::error_code error;
  if (fs::exists(path, error)) return path.string();
  // The link may differ in case from the file on disk, so the folder is searched ignoring case;
  // only the file name gets this treatment, not the folders before it. An unreadable folder just
  // ends the search through `error`.
  for (const fs::directory_entry& entry : fs::directory_iterator(path.parent_path(), error)) {
    if (UpperText(entry.path().filename().string()) == UpperText(path.filename().string())) {
      return entry.path().string();
    }
  }
  return "";
}

std::string TextOf(const DbfFile& dbf, const FieldDescriptor& field) {
  return TrimBlanksAndControls(std::string(dbf.record.begin() + field.offset,
                                           dbf.record.begin() + field.offset + field.length));
}

std::vector<ContainerObject> ReadObjects(const std::string& path) {
  DbfFile dbc;
  dbc.file_name = path;
  const uint8_t previous = file_settings.file_mode;
  // The container is opened read-only and shared; the mode is global, so it must be restored
  // before other files are opened.
  file_settings.file_mode = kAccessRead | kShareDenyNone;
  {
    CheckErrorsOff quiet;
    OpenDbf(dbc);
  }
  file_settings.file_mode = previous;
  std::vector<ContainerObject> objects;
  if (error_state.ErrorCode != 0 || dbc.file_state == kStateClosed) {
    // Cleared so that a later check does not take the container's failure for one of the table
    // itself.
    error_state.ErrorCode = 0;
    return objects;
  }
  std::map<std::string, const FieldDescriptor*> columns;
  for (const FieldDescriptor& field : dbc.fields) columns[field.name] = &field;
  const auto id = columns.find("OBJECTID"), parent = columns.find("PARENTID");
  const auto type = columns.find("OBJECTTYPE"), name = columns.find("OBJECTNAME");
  // The ids are read as raw binary integers below, so columns of another type make the container
  // unusable.
  const bool usable = id != columns.end() && parent != columns.end() && type != columns.end() &&
                      name != columns.end() && id->second->type == 'I' && parent->second->type == 'I';
  for (uint32_t n = 1; usable && n <= dbc.record_count; ++n) {
    CheckErrorsOff quiet;
    GetDbfRecord(dbc, n);
    // A failed read keeps the objects gathered so far; if fields are missing, the count check in
    // LongFieldNames rejects them.
    if (error_state.ErrorCode != 0) break;
    if (dbc.record[0] == kDeletedFlag) continue;
    objects.push_back({ReadBinaryInteger(dbc.record.data() + id->second->offset, FieldCoding::kFoxPro),
                       ReadBinaryInteger(dbc.record.data() + parent->second->offset, FieldCoding::kFoxPro),
                       TextOf(dbc, *type->second), TextOf(dbc, *name->second)});
  }
  error_state.ErrorCode = 0;
  CloseDbf(dbc);
  error_state.ErrorCode = 0;
  return objects;
}

}  // namespace

std::vector<std::string> LongFieldNames(DbfFile& table) {
  if ((table.header[kFoxProTableFlagsByte] & kFoxProInDatabase) == 0) return {};
  const std::string path = ContainerPath(table);
  if (path.empty()) return {};
  const std::vector<ContainerObject> objects = ReadObjects(path);
  const std::string table_name = UpperText(BaseNameOf(table.file_name));
  for (const ContainerObject& object : objects) {
    if (UpperText(object.type) != "TABLE" || UpperText(object.name) != table_name) continue;
    std::vector<std::string> names;
    for (const ContainerObject& field : objects) {
      // Names are gathered in the container's record order, which has to be the table's field
      // order for the check below to pass.
      if (field.parent == object.id && UpperText(field.type) == "FIELD") names.push_back(field.name);
    }
    // Names that do not line up with the table's fields would label the wrong ones.
    if (names.size() != table.fields.size()) return {};
    for (size_t i = 0; i < names.size(); ++i) {
      // The table holds only the shortened name: with a limit of 10, "customer_address" must match
      // CUSTOMER_A. One mismatch discards the whole list, since a partly right one could mislabel
      // columns.
      if (UpperText(names[i]).substr(0, kFieldNameLimit) != table.fields[i].name) return {};
    }
    return names;
  }
  return {};
}

}  // namespace sorvel::tool
