// table_state: what a Table keeps beside its workarea, and the steps its calls share. Each
// function here runs inside an EngineCall on the table's workarea.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "api/table.h"
#include "engine/svdbflow.h"

namespace sorvel {

// The fields of an open table, as the interface shows them and as the engine has them.
struct Schema {
  std::vector<FieldInfo> fields;
  std::vector<FieldDescriptor> descriptors;
  int number_of(const FieldRef& field) const;  // from 1; throws Error for no such field
};

struct Table::State {
  int area = 0;
  std::string path;
  OpenOptions options;
  std::shared_ptr<const Schema> schema;
  std::string index_name;  // the index file open, empty for the production index
  int open_area() const;   // the workarea; throws Error once the table is closed
};

namespace api {

struct Access {
  // The selected workarea's current record as a Record of `table`.
  static Record ReadCurrent(const Table* table);
  static Table::State& state(const Table& table) { return *table.state_; }
  // The values as read; a memo field's is its block number. For in-tree layers that convert a
  // whole record at once.
  static const std::vector<Value>& values(const Record& record) { return record.values_; }
};
// Opens `path` in the selected workarea, number `area`, as `options` say.
void OpenInWorkarea(const std::string& path, int area, const OpenOptions& options);
// Makes `order` (0 natural, else a tag number) control the selected workarea.
void UseOrder(int order);
// Goes to record `recno`; throws Error when the table has no such record.
void GoToRecord(uint32_t recno, const std::string& path);

}  // namespace api
}  // namespace sorvel
