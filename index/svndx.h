// svndx: the index of each workarea. A workarea has at most one open index file (layout in
// mdx_format.h) with all its tags open; one tag, or the natural record order, controls its
// navigation. The engine walks the order through the index hooks this module installs when it
// starts; programs and the dataset components open and choose orders and search with the
// operations below. All of them act on the selected workarea. When the table is shared, the
// semaphore file (semaphore.h) keeps the programs that use the index out of each other's way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "index/key_maker.h"
#include "index/semaphore.h"

namespace sorvel {

inline constexpr int kMaxOrder = 47;

// Process-wide search state.
struct IndexSearchState {
  bool IndexFound = false;  // the last Find matched, or the last step landed on an entry
  bool ExactFind = false;   // Find pads a character text to the whole key, so only whole keys match
  bool NearFind = false;    // a Find that does not match stands on the next key instead of the end
};
inline IndexSearchState index_search;

// Opening and closing.
bool SetIndexTo(const std::string& name);  // empty: the table's production index
bool OpenIndex(const std::string& full_name);
void CloseIndex();
std::string TagName(int n);  // empty when n is not a tag of the open index
// Two lines per tag of the named index file: "NAME,descending T/F,unique T/F,key", then the FOR
// condition or an empty line.
void ListTags(std::vector<std::string>& list, const std::string& file_name);
// The same lines read from a file whose trees may be damaged, so that it can be built anew.
void ListTagDefinitions(std::vector<std::string>& list, const std::string& file_name);
bool IndexIsOpen();
// The file name of the selected workarea's production index (whether it exists or not); empty
// when no table is in use.
std::string ProductionIndexFileName();
int TagCount();

// The controlling order.
void Set_Order_To(int n);  // 0: natural order
bool SetOrderToTag(const std::string& name);
int CurrentOrder();

// Walking and searching the controlling order; each returns a record number for the caller to go
// to (the engine does so through its hooks).
uint32_t FindFirstRec();
uint32_t FindLastRec();
uint32_t _FindNextRec();
uint32_t _FindPriorRec();
// Positions the workarea on the first visible record whose key matches, or past the end (with
// NearFind, on the first visible record whose key follows the text, when there is one).
void Find(const std::string& text);

// The semaphore of the selected workarea.
void HandleSemafore(SemaphoreOp op);
void SetReadSemaphoreProc(bool on);
void SetLockSemaphoreProc(bool on);
std::string SemaphoreFileName();

// Takes the current record's keys out of every tag of the open index, under the index's write
// protection: what undoes the keys APPEND added. False when an entry the record must have is
// missing or the index could not be written.
bool RemoveRecordKeys();

// Building. A definition with an empty name ends a list of them.
struct TagDefinition {
  std::string name;            // at most 10 characters, stored in capitals
  std::string key_expression;  // at most 220 characters
  std::string for_condition;   // empty: every record
  bool descending = false;
  bool unique = false;
};
// A tag from its two lines in the form ListTags gives: "NAME,D,U,key" (D and U "T" for true) and
// the FOR condition or an empty line. False when the first line has no such form.
bool TagDefinitionFromLines(const std::string& tag_line, const std::string& for_line, TagDefinition& out);
// Recreates the index file `name` (empty: the table's production index) with one tag per
// definition, built from the table in use; true when every tag was built. The file is closed
// afterwards; SetIndexTo opens it.
bool MakeIndex(const std::vector<TagDefinition>& definitions, const std::string& name);
// Whether every definition could be built on the table in use: its name, FOR condition, key
// expression, key type and key length (1 to 100 on the blank record). The first that could not
// is reported as AddIndexTag would report it; nothing is written.
bool TagDefinitionsBuildable(const std::vector<TagDefinition>& definitions);
// Checks the definition, builds its tag into the file MakeIndex holds open and registers it; a
// tag whose name begins with the new name is replaced.
bool AddIndexTag(const TagDefinition& definition);
// Opens the index file, or writes a new one with an empty header; it stays open for AddIndexTag.
bool CreateMdxHeader(const std::string& file_name);
// Calls `procedure` `count` times for each tag built; a count of 0 removes it.
using IndexProgressProc = void (*)();
void SetIndexProgress(IndexProgressProc procedure, int count);

// Module start-up (installs the index hooks) and shutdown (closes every workarea's index).
void IndexInit();
void ShutdownIndex();

}  // namespace sorvel
