// dbf4_locate: sequential search of the selected workarea without an index. A scan compares one
// field's stored text, record by record in physical order and deleted records included, with a
// search text built in that field's stored form, so numbers, dates and logical values are found
// by text. Memo fields are searched line by line in their memo text. The search state lives from
// one Locate to the next Continue.
#pragma once

#include <string>
#include <vector>

#include "platform/data/Variant.h"

namespace sorvel {

struct LocateState {
  std::string search_text;
  int search_field = 0;  // 0: no search is active
  bool nocase = false;
  bool exact = false;      // the stored text must equal the search text, trailing blanks too
  bool contained = false;  // the search text may stand anywhere in the stored text
};
inline LocateState locate_state;

// "TITLE NOCASE EXACT": sets the switches and returns the field's number, or 0 after failing.
int LocateField(const std::string& field_words);
// Scans from record `first` to the last; 1 starts a new search with locate_state.search_text.
void LocateFrom(int32_t first, int field);
void Continue();
// LocateField and a new search for `text` in one call; true when a record was found.
bool Locate(const std::string& field_words, const std::string& text);

// The search text of a value for field n of the selected workarea, in the field's stored form.
std::string SearchTextOf(int n, const Variant& value);
// The first visible record whose field holds the value.
bool LocateValue(const std::string& field_name, const Variant& value, bool nocase, bool exact);
// Names separated by ";", one value each: the first visible record where every field holds its
// value. Unless found and `stay`, the current record is kept.
bool LocateFields(const std::string& field_names, const std::vector<Variant>& values, bool nocase,
                  bool exact, bool stay);
// Whether the memo whose block number is `stored` has a line holding the search text.
bool MemoContains(const std::string& search_text, const std::string& stored);

}  // namespace sorvel
