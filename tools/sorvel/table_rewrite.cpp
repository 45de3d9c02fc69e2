// table_rewrite: the staging folder, its note and carrying the note out.
#include "tools/sorvel/table_rewrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/file_io.h"
#include "engine/file_names.h"
#include "engine/svcommon.h"

namespace sorvel::tool {
namespace {

namespace fs = std::filesystem;

// Builds a table's new files in a hidden folder beside it and swaps them in through a note.
// StagedTable makes the folder and hands out paths in it, and Commit syncs what was written there,
// then puts the note in place. From that moment the rewrite counts as done, and CarryOut only has
// to follow the note. FinishInterruptedRewrite finds the same folder from the table's name and
// either follows its note or discards it.
constexpr const char* kNote = "COMMIT";

// "/data/STOCK.DBF" gives "/data/.STOCK.DBF.sorvel-new". Being in the table's own directory, the
// staged files can be moved into place by a plain rename.
std::string FolderOf(const std::string& table) {
  const fs::path path(table);
  return (path.parent_path() / ("." + path.filename().string() + ".sorvel-new")).string();
}

bool Sync(const std::string& name, int flags) {
  const int descriptor = ::open(name.c_str(), flags | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool synced = ::fsync(descriptor) == 0;
  ::close(descriptor);
  return synced;
}

// Carries out the note's steps; each is safe to repeat, so a second run after a kill is harmless.
void CarryOut(const std::string& folder) {
  const fs::path directory = fs::path(folder).parent_path();
  std::ifstream note(fs::path(folder) / kNote);
  std::string line;
  std::error_code ignored;
  while (std::getline(note, line)) {
    // Only the first blank separates, so "rename MY STOCK.DBF" keeps its file name whole.
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    const std::string step = line.substr(0, blank);
    const fs::path file = directory / fs::path(line.substr(blank + 1)).filename();
    if (step == "rename") {
      const fs::path staged = fs::path(folder) / file.filename();
      // A file no longer in the folder was moved by an earlier run, so its step is skipped.
      if (fs::exists(staged, ignored)) fs::rename(staged, file, ignored);
    } else if (step == "remove") {
      fs::remove(file, ignored);
    }
  }
  note.close();
  // The renames must reach the disk before the folder goes, as the note in it is the only means of
  // repeating them.
  Sync(directory.string(), O_RDONLY | O_DIRECTORY);
  fs::remove_all(folder, ignored);
}

}  // namespace

StagedTable::StagedTable(const std::string& table) : table_(table), folder_(FolderOf(table)) {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
  fs::create_directory(folder_, ignored);
}

StagedTable::~StagedTable() {
  if (committed_) return;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

std::string StagedTable::Staged(const std::string& file_name) const {
  return (fs::path(folder_) / fs::path(file_name).filename()).string();
}

bool StagedTable::Commit() {
  std::ostringstream steps;
  std::error_code failure;
  const std::string table_name = fs::path(table_).filename().string();
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_, failure)) {
    const std::string name = entry.path().filename().string();
    // The contents go to disk before the note exists; otherwise a power cut could leave a note
    // that moves incomplete files over good ones.
    if (!Sync(entry.path().string(), O_RDONLY)) {
      std::cerr << "sorvel: cannot write " << entry.path().string() << " to disk\n";
      return false;
    }
    if (name != table_name) steps << "rename " << name << "\n";
  }
  for (const std::string& file : removed_) steps << "remove " << fs::path(file).filename().string() << "\n";
  // The table file moves last: until then another program still finds the old one in use.
  if (fs::exists(Staged(table_), failure)) steps << "rename " << table_name << "\n";
  const std::string note = (fs::path(folder_) / kNote).string();
  {
    std::ofstream out(note + ".part", std::ios::binary);
    out << steps.str();
    out.close();
    // Written as COMMIT.part and renamed only once synced, so a file called COMMIT is a whole
    // note. Syncing the folder then makes the new name itself last.
    if (!out || !Sync(note + ".part", O_RDONLY) || ::rename((note + ".part").c_str(), note.c_str()) != 0 ||
        !Sync(folder_, O_RDONLY | O_DIRECTORY)) {
      std::cerr << "sorvel: cannot write " << note << "; the table is left as it was\n";
      return false;
    }
  }
  // From here the destructor leaves the folder alone; CarryOut removes it after the last step.
  committed_ = true;
  CarryOut(folder_);
  return true;
}

void FinishInterruptedRewrite(const std::string& table) {
  const std::string full = ExpandName(ForceExtension(table, "DBF"));
  const std::string folder = FolderOf(full);
  std::error_code ignored;
  if (!fs::exists(folder, ignored)) return;
  // A program that rewrites the table holds it in exclusive use until it is done.
  File probe;
  // Any failure to open the table exclusively leaves the folder for a later command. If the table
  // file is missing there is nothing to probe, and the work goes on.
  if (fs::exists(full, ignored) && probe.Open(full, kAccessRead | kShareDenyAll) != 0) return;
  if (fs::exists(fs::path(folder) / kNote, ignored)) {
    CarryOut(folder);
    std::cerr << "sorvel: finished the rewrite of " << table << " that was interrupted\n";
  } else {
    fs::remove_all(folder, ignored);
  }
}

}  // namespace sorvel::tool
