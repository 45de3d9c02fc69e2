// rewrite_commands: the commands that write a table's files anew: pack, zap, alter, repair,
// reindex and the production index's tags (index, index --add, index --drop). Each holds the table in
// exclusive use, writes the new files through a StagedTable and moves them into place whole.
#include <filesystem>
#include <iostream>

#include "engine/SvUtils.h"
#include "engine/dbf4.h"
#include "engine/file_names.h"
#include "engine/svcommon.h"
#include "index/svndx.h"
#include "memo/Memo.h"
#include "expr/SvParser.h"
#include "tools/sorvel/commands.h"
#include "tools/sorvel/field_values.h"
#include "tools/sorvel/progress.h"
#include "tools/sorvel/table_access.h"
#include "tools/sorvel/table_rewrite.h"
#include "tools/sorvel/utf8_text.h"

namespace sorvel::tool {
namespace {

constexpr size_t kCopyBlock = size_t{1} << 20;  // bytes of records read and written at once

int NoTag(const std::string& utf8_name) {
  std::cerr << "sorvel: no tag \"" << utf8_name << "\"\n";
  return kExitUsage;
}

// Even the definitions of the production index are past reading: only new tag lines help.
int UnreadableIndex(const std::string& problem) {
  std::cerr << "sorvel: the production index cannot be read (" << problem
            << "); sorvel index can build it anew from its tag lines\n";
  return kExitEngine;
}

int Failed(const std::string& what) {
  std::cerr << "sorvel: " << what << "\n";
  const std::string engine = FullErrorText();
  if (!engine.empty()) std::cerr << engine << "\n";
  error_state.ErrorCode = 0;
  return kExitEngine;
}

// The stored definitions of the selected table's production index, in their order, read without
// walking its trees (which may be damaged); none when it has no index file. False (and why) when
// the definitions themselves cannot be read.
bool StoredTags(std::vector<TagDefinition>& tags, std::string& problem) {
  const std::string file_name = ProductionIndexFileName();
  if (!std::filesystem::exists(file_name)) return true;
  std::vector<std::string> lines;
  {
    CheckErrorsOff quiet;
    error_state.ErrorCode = 0;
    ListTagDefinitions(lines, file_name);
  }
  if (error_state.ErrorCode != 0) {
    problem = TakeErrorMessage();
    error_state.ErrorCode = 0;
    return false;
  }
  for (size_t n = 0; n + 1 < lines.size(); n += 2) {
    TagDefinition tag;
    if (TagDefinitionFromLines(lines[n], lines[n + 1], tag)) tags.push_back(tag);
  }
  return true;
}

// Whether a tag is named `utf8_name`, a name given in UTF-8.
bool HasTag(const std::vector<TagDefinition>& tags, const std::string& utf8_name) {
  std::string name, lacking;
  if (!TableTextOf(utf8_name, name, lacking)) return false;
  const std::string upper = UpperText(name);
  for (const TagDefinition& tag : tags) {
    if (tag.name == upper) return true;
  }
  return false;
}

// Builds the selected table's production index with `tags` into the staging folder, or notes its
// removal when there are none; sets the table's production-index flag to match.
bool StageIndex(StagedTable& staged, const std::vector<TagDefinition>& tags, const std::string& index_name) {
  DbfFile& dbf = CurrentWorkarea()->dbf;
  if (tags.empty()) {
    if (std::filesystem::exists(index_name)) staged.Remove(index_name);
    SetProductionIndexFlag(dbf, false);
    return true;
  }
  CheckErrorsOff quiet;
  error_state.ErrorCode = 0;
  // A tag that cannot be built refuses the whole rewrite before anything is written.
  if (!TagDefinitionsBuildable(tags)) return false;
  IndexBuildProgress progress(tags.size());
  if (!MakeIndex(tags, staged.Staged(index_name))) return false;
  SetProductionIndexFlag(dbf, true);
  return true;
}

// The staged table has no .cpg file beside it: it is read in the page of the table it replaces
// (workarea 1), so that values and keys come out the same.
void StageInPageOfTable() { dbf4_settings.table_encoding = CurrentWorkarea()->dbf.codepage.name; }

// Rewrites the index alone: the table file keeps its records, only its flag may change.
int RewriteIndex(const std::string& table, const std::vector<TagDefinition>& tags) {
  const std::string full = CurrentWorkarea()->dbf.file_name;
  StagedTable staged(full);
  if (!StageIndex(staged, tags, ProductionIndexFileName())) return Failed("the index was not built");
  if (!staged.Commit()) return kExitEngine;
  CloseArea();
  std::cerr << "sorvel: " << table << ": " << tags.size() << " tags built\n";
  return kExitOk;
}

// The raw memo reference of field `field` in a raw record: its block number, 0 for none.
int32_t MemoReference(const uint8_t* record, const FieldDescriptor& field) {
  const std::string text(reinterpret_cast<const char*>(record) + field.offset, field.length);
  const std::string trimmed = TrimBlanksAndControls(text);
  if (trimmed.empty()) return 0;
  try {
    return std::stoi(trimmed);
  } catch (...) {
    return 0;
  }
}

struct CopyCounts {
  uint32_t kept = 0;
  uint32_t dropped = 0;
};

// Copies the records of workarea 1 that `keep` accepts into the empty table of workarea 2 as
// stored, their memos into its memo file. False when a read or write failed.
bool CopyRecords(bool (*keep)(const uint8_t* record), CopyCounts& counts) {
  Select(1);
  DbfFile& from = CurrentWorkarea()->dbf;
  Select(2);
  DbfFile& to = CurrentWorkarea()->dbf;
  const size_t length = from.record_length;
  const size_t per_block = std::max<size_t>(1, kCopyBlock / length);
  std::vector<uint8_t> in(per_block * length), out;
  out.reserve(in.size());
  std::vector<const FieldDescriptor*> memo_fields;
  for (const FieldDescriptor& field : from.fields) {
    if (field.type == 'M') memo_fields.push_back(&field);
  }
  auto flush = [&] {
    const uint64_t offset = to.header_length + uint64_t{counts.kept - out.size() / length} * length;
    const uint16_t failure = to.file.WriteAt(offset, out.data(), out.size());
    out.clear();
    return failure == 0;
  };
  Progress progress("copy", from.record_count);
  for (uint32_t first = 1; first <= from.record_count;) {
    progress.Advance(first - 1);
    const size_t count = std::min<size_t>(per_block, from.record_count - first + 1);
    size_t received = 0;
    const uint64_t offset = from.header_length + uint64_t{first - 1} * length;
    if (from.file.ReadAt(offset, in.data(), count * length, &received) != 0 || received < count * length) {
      return false;
    }
    for (size_t n = 0; n < count; ++n) {
      uint8_t* record = in.data() + n * length;
      if (!keep(record)) {
        ++counts.dropped;
        continue;
      }
      for (const FieldDescriptor* field : memo_fields) {
        const int32_t block = MemoReference(record, *field);
        if (block == 0) continue;
        Select(1);
        std::optional<std::string> memo;
        {
          CheckErrorsOff quiet;
          memo = ReadMemo(block, false);
        }
        Select(2);
        int32_t moved = 0;
        if (memo) {
          moved = WriteMemo(*memo, false);
          if (moved == 0 && error_state.ErrorCode != 0) return false;
        } else {
          std::cerr << "sorvel: record " << first + n << ": the memo of " << StoredUtf8Of(field->name)
                    << " cannot be read and is left out\n";
        }
        error_state.ErrorCode = 0;
        const std::string number = moved == 0 ? std::string(field->length, ' ') : IntToText(moved, field->length);
        std::copy(number.end() - field->length, number.end(), record + field->offset);
      }
      out.insert(out.end(), record, record + length);
      ++counts.kept;
      if (out.size() >= in.size() && !flush()) return false;
    }
    first += static_cast<uint32_t>(count);
  }
  if (!out.empty() && !flush()) return false;
  to.record_count = counts.kept;
  to.file_state = kStateAppended;
  return true;
}

// Writes the table of workarea 1 anew with the records `keep` accepts: table file (header as it
// was), memo file without the memos no record refers to, production index rebuilt.
int RewriteTable(const std::string& table, bool (*keep)(const uint8_t* record), const char* verb) {
  OpenTable(table, TableUse::kExclusive);
  Workarea& old_area = *CurrentWorkarea();
  const std::string full = old_area.dbf.file_name;
  std::vector<TagDefinition> tags;
  std::string problem;
  if (!StoredTags(tags, problem)) return UnreadableIndex(problem);
  StagedTable staged(full);
  const std::string new_table = staged.Staged(full);
  {
    // The header as it is, with no records yet: version, descriptors and reserved bytes kept.
    std::vector<uint8_t> header(old_area.dbf.header_length);
    size_t received = 0;
    File file;
    if (old_area.dbf.file.ReadAt(0, header.data(), header.size(), &received) != 0 || received < header.size() ||
        file.Create(new_table, kAccessReadWrite) != 0) {
      return Failed("cannot write " + new_table);
    }
    header.push_back(kEndOfFile);
    if (file.WriteAt(0, header.data(), header.size()) != 0 || file.Close() != 0) {
      return Failed("cannot write " + new_table);
    }
  }
  if (old_area.dbf.has_memo) {
    const MemoFile* memo = SelectedMemoFile();
    CheckErrorsOff quiet;
    error_state.ErrorCode = 0;
    CreateMemofile(new_table, memo ? memo->kind : MemoKindOf(old_area.dbf.header[0]),
                   memo ? memo->block_size : kDefaultMemoBlockSize, "pack");
    if (error_state.ErrorCode != 0) return Failed("cannot write the new memo file");
  }
  StageInPageOfTable();
  Select(2);
  USE(new_table + " EXCLUSIVE ALIAS SORVEL_NEW");
  CopyCounts counts;
  const bool copied = CopyRecords(keep, counts);
  if (!copied) return Failed("the records were not copied; the table is left as it was");
  Select(2);
  if (!StageIndex(staged, tags, ProductionIndexFileName())) {
    return Failed("the index was not built; the table is left as it was");
  }
  CloseArea();
  if (error_state.ErrorCode != 0) return Failed("cannot write " + new_table);
  Select(1);
  if (!staged.Commit()) return kExitEngine;
  CloseArea();
  std::cout << counts.kept << " records kept, " << counts.dropped << " " << verb << "\n";
  return kExitOk;
}

// The fields of the altered table, each with the field of the old one it takes its values from
// (0: a new field, blank).
struct NewField {
  FieldDescriptor field;
  int from = 0;
};

int FieldAt(const std::vector<NewField>& fields, const std::string& name) {
  for (size_t n = 0; n < fields.size(); ++n) {
    if (fields[n].field.name == UpperText(name)) return static_cast<int>(n);
  }
  return -1;
}

// The new structure from the old one and the changes; false (and why) when a change cannot be made.
bool NewStructure(const AlterChanges& changes, std::vector<NewField>& fields, std::string& problem) {
  const std::vector<FieldDescriptor>& old_fields = CurrentWorkarea()->dbf.fields;
  for (size_t n = 0; n < old_fields.size(); ++n) fields.push_back({old_fields[n], static_cast<int>(n + 1)});
  for (const std::string& name : changes.dropped) {
    const int at = FieldAt(fields, name);
    if (at < 0) return (problem = "no field \"" + name + "\""), false;
    fields.erase(fields.begin() + at);
  }
  for (const std::string& rename : changes.renamed) {
    const size_t equals = rename.find('=');
    FieldDescriptor checked;
    std::string why;
    if (equals == std::string::npos) return (problem = "a rename is OLD=NEW: \"" + rename + "\""), false;
    const std::string from = rename.substr(0, equals), to = rename.substr(equals + 1);
    const int at = FieldAt(fields, from);
    if (at < 0) return (problem = "no field \"" + from + "\""), false;
    if (!StrictFieldDefinition(to + ", C, 1, 0", checked, why)) return (problem = why + ": \"" + to + "\""), false;
    if (FieldAt(fields, to) >= 0) return (problem = "a field " + UpperText(to) + " exists already"), false;
    fields[at].field.name = checked.name;
  }
  for (const std::string& definition : changes.resized) {
    FieldDescriptor field;
    if (!StrictFieldDefinition(definition, field, problem)) return (problem += ": \"" + definition + "\""), false;
    const int at = FieldAt(fields, field.name);
    if (at < 0) return (problem = "no field \"" + field.name + "\""), false;
    fields[at].field = field;
  }
  for (const std::string& definition : changes.added) {
    FieldDescriptor field;
    if (!StrictFieldDefinition(definition, field, problem)) return (problem += ": \"" + definition + "\""), false;
    if (FieldAt(fields, field.name) >= 0) return (problem = "a field " + field.name + " exists already"), false;
    fields.push_back({field, 0});
  }
  if (fields.empty()) return (problem = "a table keeps at least one field"), false;
  return true;
}

// Copies every record of workarea 1 into the new table of workarea 2 through the values dump
// shows; false (and why) at the first value that does not fit its new field.
bool CopyIntoStructure(const std::vector<NewField>& fields, uint32_t& copied, std::string& problem) {
  Select(1);
  const uint32_t records = RecCount();
  std::vector<FieldValue> values;
  Progress progress("alter", records);
  for (uint32_t record = 1; record <= records; ++record) {
    progress.Advance(record - 1);
    Select(1);
    GO(static_cast<int32_t>(record));
    values.clear();
    values.push_back({0, *FieldAddress(0) ? "true" : "false"});
    for (size_t n = 0; n < fields.size(); ++n) {
      if (fields[n].from != 0) values.push_back({static_cast<int>(n + 1), ShownValue(fields[n].from)});
    }
    Select(2);
    ClearRecord();
    if (!PutValues(values, problem)) {
      problem = "record " + std::to_string(record) + ": " + problem;
      return false;
    }
    APPEND();
    ++copied;
  }
  return true;
}

bool Undeleted(const uint8_t* record) { return record[0] != kDeletedFlag; }
bool Nothing(const uint8_t*) { return false; }

}  // namespace

int PackCommand(const std::string& table) { return RewriteTable(table, Undeleted, "deleted records removed"); }

int ZapCommand(const std::string& table) { return RewriteTable(table, Nothing, "records removed"); }

int ReindexCommand(const std::string& table, const std::vector<std::string>& names) {
  OpenTable(table, TableUse::kExclusive);
  std::vector<TagDefinition> tags;
  std::string problem;
  if (!StoredTags(tags, problem)) return UnreadableIndex(problem);
  if (tags.empty()) {
    std::cerr << "sorvel: " << table << " has no index tags\n";
    return kExitNotFound;
  }
  for (const std::string& name : names) {
    if (!HasTag(tags, name)) return NoTag(name);
  }
  // The whole file is written afresh, every tag in its place, so that a kill leaves the old one.
  return RewriteIndex(table, tags);
}

int WriteIndexTags(const std::string& table, const std::vector<TagDefinition>& replaced,
                   const std::vector<TagDefinition>& added, const std::string& dropped) {
  std::vector<TagDefinition> tags = replaced;
  if (!added.empty() || !dropped.empty()) {
    std::string problem;
    if (!StoredTags(tags, problem)) return UnreadableIndex(problem);
  }
  if (!dropped.empty()) {
    if (!HasTag(tags, dropped)) return NoTag(dropped);
    std::erase_if(tags, [&](const TagDefinition& tag) { return HasTag({tag}, dropped); });
  }
  for (const TagDefinition& tag : added) {
    if (HasTag(tags, Utf8Of(tag.name))) {
      std::cerr << "sorvel: the index already has a tag \"" << Utf8Of(tag.name) << "\"\n";
      return kExitUsage;
    }
    tags.push_back(tag);
  }
  return RewriteIndex(table, tags);
}

int AlterCommand(const std::string& table, const AlterChanges& changes) {
  OpenTable(table, TableUse::kExclusive);
  const std::string full = CurrentWorkarea()->dbf.file_name;
  const bool had_memo = CurrentWorkarea()->dbf.has_memo;
  const std::string old_memo = had_memo && SelectedMemoFile() ? SelectedMemoFile()->name : "";
  // Names and definitions come in UTF-8; the table stores its names in its page.
  AlterChanges stored;
  for (auto [from, into] : {std::pair{&changes.added, &stored.added}, std::pair{&changes.dropped, &stored.dropped},
                            std::pair{&changes.renamed, &stored.renamed}, std::pair{&changes.resized, &stored.resized}}) {
    for (const std::string& text : *from) {
      std::string bytes, lacking;
      if (!StoredTextOf(text, bytes, lacking)) {
        std::cerr << "sorvel: \"" << text << "\" " << Refusal(lacking) << "\n";
        return kExitUsage;
      }
      into->push_back(bytes);
    }
  }
  std::vector<NewField> fields;
  std::string problem;
  if (!NewStructure(stored, fields, problem)) {
    std::cerr << "sorvel: " << StoredUtf8Of(problem) << "\n";
    return kExitUsage;
  }
  std::vector<TagDefinition> tags;
  if (!StoredTags(tags, problem)) return UnreadableIndex(problem);
  StagedTable staged(full);
  const std::string new_table = staged.Staged(full);
  std::vector<FieldDescriptor> definitions;
  for (const NewField& field : fields) definitions.push_back(field.field);
  {
    CheckErrorsOff quiet;
    error_state.ErrorCode = 0;
    DbfFile scratch;
    CreateDbf(scratch, new_table, definitions, LanguageDriver(CurrentWorkarea()->dbf));
    if (error_state.ErrorCode != 0) return Failed("cannot write " + new_table);
  }
  StageInPageOfTable();
  Select(2);
  USE(new_table + " EXCLUSIVE ALIAS SORVEL_NEW");
  uint32_t copied = 0;
  const bool fitted = CopyIntoStructure(fields, copied, problem);
  if (!fitted) {
    std::cerr << "sorvel: " << problem << "; the table is left as it was\n";
    return kExitUsage;
  }
  // The tags whose key and condition still compile against the new fields are built again.
  Select(2);
  std::vector<TagDefinition> kept;
  for (const TagDefinition& tag : tags) {
    bool compiles = true;
    for (const std::string& text : {tag.key_expression, tag.for_condition}) {
      if (text.empty()) continue;
      CheckErrorsOff quiet;
      CompiledExpr* handle = nullptr;
      try {
        handle = AssignExpr(text);
      } catch (const ESorvelError&) {
      }
      compiles = compiles && handle;
      if (handle) FreeExpr(handle);
      error_state.ErrorCode = 0;
    }
    if (compiles) {
      kept.push_back(tag);
    } else {
      std::cerr << "sorvel: tag " << Utf8Of(tag.name) << " is dropped: " << Utf8Of(tag.key_expression)
                << (tag.for_condition.empty() ? "" : " FOR " + Utf8Of(tag.for_condition)) << " no longer compiles\n";
    }
  }
  if (!StageIndex(staged, kept, ProductionIndexFileName())) return Failed("the index was not built; the table is left as it was");
  if (kept.empty() && !tags.empty()) staged.Remove(ChangeExtension(full, ExtensionInCaseOf(full, "MDX")));
  const bool has_memo = CurrentWorkarea()->dbf.has_memo;
  CloseArea();
  if (error_state.ErrorCode != 0) return Failed("cannot write " + new_table);
  if (had_memo && !has_memo && !old_memo.empty()) staged.Remove(old_memo);
  Select(1);
  if (!staged.Commit()) return kExitEngine;
  CloseArea();
  std::cout << copied << " records copied into the new structure\n";
  return kExitOk;
}

int RepairCommand(const std::string& table) {
  // The count is taken from the file size (whole records), as every command does.
  OpenTable(table, TableUse::kExclusive);
  Workarea& area = *CurrentWorkarea();
  DbfFile& dbf = area.dbf;
  const std::string full = dbf.file_name;
  const uint32_t stored = dbf.kind() == HeaderKind::kShort ? (dbf.header[1] | dbf.header[2] << 8)
                                                            : (dbf.header[4] | dbf.header[5] << 8 |
                                                               dbf.header[6] << 16 | uint32_t{dbf.header[7]} << 24);
  const uint32_t records = dbf.record_count;
  const uint64_t end = dbf.header_length + uint64_t{records} * dbf.record_length;
  std::vector<TagDefinition> tags;
  std::string problem;
  const bool readable_index = StoredTags(tags, problem);
  // Closing writes the count and the end-of-file byte after the last whole record.
  dbf.file_state = kStateAppended;
  if (!readable_index || tags.empty()) {
    CloseArea();
  } else {
    StagedTable staged(full);
    if (!StageIndex(staged, tags, ProductionIndexFileName())) return Failed("the index was not built");
    if (!staged.Commit()) return kExitEngine;
    CloseArea();
  }
  std::error_code failure;
  if (std::filesystem::file_size(full, failure) > end + 1 && !failure) {
    std::filesystem::resize_file(full, end + 1, failure);
  }
  std::cout << table << ": " << records << " records (the header said " << stored << ")";
  if (readable_index) std::cout << ", " << tags.size() << " tags rebuilt";
  std::cout << "\n";
  if (!readable_index) return UnreadableIndex(problem);
  return kExitOk;
}

}  // namespace sorvel::tool
