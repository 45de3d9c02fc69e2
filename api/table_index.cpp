// table_index: a Table's index (building, opening, listing its tags) and packing.
#include <filesystem>

#include "api/internal/engine_call.h"
#include "api/internal/field_codec.h"
#include "api/internal/table_state.h"
#include "engine/SvUtils.h"
#include "engine/dbf4.h"
#include "engine/file_io.h"
#include "engine/file_names.h"
#include "engine/svcommon.h"
#include "index/svndx.h"

namespace sorvel {
namespace {

void RequireExclusive(const Table::State& state, const char* operation) {
  if (!CurrentWorkarea()->exclusive || state.options.read_only) {
    api::Fail(code::kAccessDenied, std::string(operation) + " needs " + state.path +
                                       " open exclusively for writing [sorvel::Table]");
  }
}

// The tags of the index file `index_name` (empty: the production index) from its two-line listing.
std::vector<TagDefinition> TagDefinitionsOf(const std::string& index_name) {
  std::vector<TagDefinition> definitions;
  std::vector<std::string> lines;
  ListTags(lines, index_name.empty() ? RemoveExtension(CurrentWorkarea()->dbf.file_name) : index_name);
  for (size_t n = 0; n + 1 < lines.size(); n += 2) {
    TagDefinition definition;
    if (TagDefinitionFromLines(lines[n], lines[n + 1], definition)) definitions.push_back(definition);
  }
  return definitions;
}

std::vector<TagDefinition> OpenTagDefinitions(const Table::State& state) {
  if (!IndexIsOpen()) return {};
  return TagDefinitionsOf(state.index_name);
}

// Writes the production index anew with `definitions`, marks the table as having one and opens it.
void MakeProductionIndex(const std::vector<TagDefinition>& definitions) {
  if (IndexIsOpen()) CloseIndex();
  const bool made = MakeIndex(definitions, "");
  api::ThrowIfRecorded();
  SetProductionIndexFlag(CurrentWorkarea()->dbf, made);
  if (!made) api::Fail(code::kCorruptedIndex, "The index was not built [sorvel::Table::build_index]");
  SetIndexTo("");
  api::ThrowIfRecorded();
  Set_Order_To(0);
}

}  // namespace

void Table::build_index(const std::vector<TagInfo>& tags) {
  api::Call(state_->open_area(), [&] {
    RequireExclusive(*state_, "Building an index");
    std::vector<TagDefinition> definitions;
    for (const TagInfo& tag : tags) {
      definitions.push_back({api::ToAnsi(tag.name, "The tag name"), api::ToAnsi(tag.key, "The key"),
                             api::ToAnsi(tag.condition, "The FOR condition"), tag.descending,
                             tag.unique});
    }
    MakeProductionIndex(definitions);
    state_->index_name.clear();
  });
}

void Table::open_index(const std::string& path) {
  api::Call(state_->open_area(), [&] {
    if (IndexIsOpen()) CloseIndex();
    SetIndexTo(path);
    api::ThrowIfRecorded();
    Set_Order_To(0);
    state_->index_name = path;
  });
}

std::vector<TagInfo> Table::tags() const {
  return api::Call(state_->open_area(), [&] {
    std::vector<TagInfo> tags;
    for (const TagDefinition& definition : OpenTagDefinitions(*state_)) {
      tags.push_back({api::FromAnsi(definition.name), api::FromAnsi(definition.key_expression),
                      api::FromAnsi(definition.for_condition), definition.descending,
                      definition.unique});
    }
    return tags;
  });
}

// The records that stay are copied into a copy of the table beside it, which then replaces the
// table by a rename: a crash leaves the old table or the new one whole. The memo file is kept as
// it is (the records keep their block numbers) and the index is rebuilt from its own tags.
void Table::pack() {
  api::Call(state_->open_area(), [&] {
    RequireExclusive(*state_, "Packing");
    if (!state_->index_name.empty()) {
      api::Fail(code::kInvalidOperation, "Packing rebuilds the production index only; " +
                                             state_->index_name + " is open [sorvel::Table::pack]");
    }
    Workarea& area = *CurrentWorkarea();
    // The production index is rebuilt from its own tags, open or not.
    const bool production = HasProductionIndex(area.dbf);
    const std::vector<TagDefinition> tags = production ? TagDefinitionsOf("") : std::vector<TagDefinition>{};
    api::ThrowIfRecorded();
    if (IndexIsOpen()) CloseIndex();
    WriteDbfHeader(area.dbf);
    FlushFile(area.dbf.file);
    api::ThrowIfRecorded();

    const std::string table = area.dbf.file_name;
    const std::string copy = table + ".packing";
    std::error_code error;
    std::filesystem::copy_file(table, copy, std::filesystem::copy_options::overwrite_existing, error);
    if (error) api::Fail(code::kDiskWriteError, "Cannot copy " + table + ": " + error.message() + " [sorvel::Table::pack]");
    try {
      DbfFile packed;
      packed.file_name = copy;
      const uint8_t previous_mode = file_settings.file_mode;
      file_settings.file_mode = kAccessReadWrite | kShareDenyAll;
      OpenDbf(packed);
      file_settings.file_mode = previous_mode;
      api::ThrowIfRecorded();
      uint32_t kept = 0;
      for (uint32_t recno = 1; recno <= packed.record_count; ++recno) {
        GetDbfRecord(packed, recno);
        if (packed.record[0] == kDeletedFlag) continue;
        if (++kept != recno) PutDbfRecord(packed, kept);
      }
      packed.record_count = kept;
      packed.file_state = kStateAppended;
      FlushFile(packed.file);
      CloseDbf(packed);
      api::ThrowIfRecorded();
      std::filesystem::resize_file(copy, packed.header_length + uint64_t{kept} * packed.record_length + 1);
    } catch (...) {
      std::filesystem::remove(copy, error);
      throw;
    }
    // The table is closed for the rename and opened again as it was.
    CloseArea();
    api::ThrowIfRecorded();
    std::filesystem::rename(copy, table, error);
    api::OpenInWorkarea(table, state_->area, state_->options);
    api::ThrowIfRecorded();
    if (error) api::Fail(code::kDiskWriteError, "Cannot replace " + table + ": " + error.message() + " [sorvel::Table::pack]");
    if (production && !tags.empty()) {
      MakeProductionIndex(tags);
      if (!state_->options.production_index) CloseIndex();
    }
  });
}

}  // namespace sorvel
