// table_rewrite: replacing a table's files as a whole, so that a kill or a full disk leaves either
// the old table or the new one. The new files are written under their own names in a staging
// folder beside the table, .NAME.sorvel-new/ (NAME the table file's name). Once they are complete
// and on disk, a note COMMIT is written there, listing each file to move into place ("rename
// FILE") or to delete ("remove FILE"), the table file last; the steps are carried out and the
// folder goes. Before the note a killed rewrite leaves the old table; after it, the next command
// on the table finishes the steps (FinishInterruptedRewrite).
#pragma once

#include <string>
#include <vector>

namespace sorvel::tool {

class StagedTable {
 public:
  // `table`: the full name of the table file; the staging folder is made afresh.
  explicit StagedTable(const std::string& table);
  ~StagedTable();  // removes the staging folder unless committed
  StagedTable(const StagedTable&) = delete;
  StagedTable& operator=(const StagedTable&) = delete;

  // Where the new version of the table's file `file_name` (a full name beside the table) is written.
  std::string Staged(const std::string& file_name) const;
  // Files beside the table that the new version no longer has.
  void Remove(const std::string& file_name) { removed_.push_back(file_name); }
  // Flushes the staged files, writes the note and carries it out; false (and why on standard
  // error) when the note could not be written, leaving the old table.
  bool Commit();

 private:
  std::string table_;
  std::string folder_;
  std::vector<std::string> removed_;
  bool committed_ = false;
};

// Finishes a rewrite of `table` that was killed after its note, or removes one killed before it;
// nothing while another program has the table in exclusive use (it may be rewriting it now).
void FinishInterruptedRewrite(const std::string& table);

}  // namespace sorvel::tool
