// FieldDefs: the list of field definitions.
#include "platform/data/FieldDefs.h"

#include "platform/data/DatabaseError.h"
#include "platform/data/TextConversions.h"

namespace sorvel {

// Keeps definitions in the order they were added and finds them by a linear, case-insensitive name
// search, which Add also runs to detect a duplicate before appending.
TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required,
                           int field_no) {
  if (IndexOf(name) >= 0) DatabaseError(kTextDuplicateField, name);
  // Automatic numbering continues from the last definition, not the highest number: after explicit
  // numbers 5 and then 2, the next one is 3.
  const int number = field_no > 0 ? field_no : (items_.empty() ? 1 : items_.back().FieldNo + 1);
  items_.push_back(TFieldDef{name, type, size, required, number});
  // This reference points into the vector, so a later Add may invalidate it.
  return items_.back();
}

const TFieldDef* TFieldDefs::Find(const std::string& name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : &items_[index];
}

int TFieldDefs::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (SameText(items_[i].Name, name)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace sorvel
