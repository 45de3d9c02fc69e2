// FieldDefs: what a dataset says its records hold, one definition per data field, before any
// field object exists. Default fields are made from these definitions when a dataset opens.
#pragma once

#include <string>
#include <vector>

#include "platform/data/FieldTypes.h"

namespace sorvel {

struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  bool Required = false;
  int FieldNo = 0;  // the dataset's own number for the field, from 1
};

class TFieldDefs {
 public:
  // Without a field number the definition takes the next one.
  TFieldDef& Add(const std::string& name, TFieldType type, int size = 0, bool required = false,
                 int field_no = 0);
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  const TFieldDef& Items(int index) const { return items_.at(index); }
  const TFieldDef* Find(const std::string& name) const;  // by name, regardless of case
  int IndexOf(const std::string& name) const;            // -1 when absent

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<TFieldDef> items_;
};

}  // namespace sorvel
