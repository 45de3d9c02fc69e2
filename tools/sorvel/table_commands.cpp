// table_commands: create, info and dump --raw, straight on the table file layer.
#include <cstdio>
#include <ctime>
#include <iostream>
#include <nlohmann/json.hpp>

#include "engine/field_definitions.h"
#include "engine/svcommon.h"
#include "engine/file_names.h"
#include "engine/svdbflow.h"
#include "index/svndx.h"
#include "tools/sorvel/commands.h"
#include "tools/sorvel/table_access.h"

namespace sorvel::tool {
namespace {

std::string UpdatedDate(const DbfFile& dbf) {
  const bool short_header = dbf.kind() == HeaderKind::kShort;
  int year = 1900 + (short_header ? dbf.header[5] : dbf.header[1]);
  int month = short_header ? dbf.header[3] : dbf.header[2];
  int day = short_header ? dbf.header[4] : dbf.header[3];
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// Opens read-only and shared, so looking at a table never changes it or keeps others out.
bool OpenForReading(DbfFile& dbf, const std::string& table) {
  const uint8_t previous = file_settings.file_mode;
  file_settings.file_mode = kAccessRead | kShareDenyNone;
  try {
    Opening(table, [&] {
      dbf.file_name = table;
      OpenDbf(dbf);
    });
  } catch (...) {
    file_settings.file_mode = previous;
    throw;
  }
  file_settings.file_mode = previous;
  return true;
}

}  // namespace

int CreateCommand(const std::string& table, const std::vector<std::string>& definitions) {
  std::vector<FieldDescriptor> fields;
  for (const std::string& line : definitions) {
    auto parsed = ParseFieldDefinition(line);
    if (!parsed) {
      std::cerr << "sorvel: a field definition needs four items separated by commas: \"" << line
                << "\"\n";
      return kExitUsage;
    }
    if (parsed->dropped) continue;
    if (parsed->changed()) {
      std::cerr << "sorvel: using the corrected definition " << parsed->corrected.name << ", "
                << parsed->corrected.type << ", " << int(parsed->corrected.length) << ", "
                << int(parsed->corrected.decimals) << " for \"" << line << "\"\n";
    }
    fields.push_back(parsed->corrected);
  }
  DbfFile dbf;
  CreateDbf(dbf, table, fields);
  return kExitOk;
}

namespace {

struct TagLine {
  std::string name, key, for_condition;
  bool descending = false;
  bool unique = false;
};

// The tags of the index beside the table, from the two-line listing; a damaged index is shown
// as such rather than failing the whole description.
std::vector<TagLine> TagsBeside(const DbfFile& dbf, std::string& problem) {
  std::vector<std::string> lines;
  try {
    CheckErrorsOff quiet;
    ListTags(lines, RemoveExtension(dbf.file_name));
    if (error_state.ErrorCode != 0) problem = TakeErrorMessage();
  } catch (const ESorvelError&) {
    problem = TakeErrorMessage();
  }
  error_state.ErrorCode = 0;
  std::vector<TagLine> tags;
  for (size_t n = 0; n + 1 < lines.size(); n += 2) {
    const std::string& line = lines[n];
    const size_t first = line.find(','), second = line.find(',', first + 1), third = line.find(',', second + 1);
    if (third == std::string::npos) continue;
    tags.push_back({line.substr(0, first), line.substr(third + 1), lines[n + 1], line[first + 1] == 'T',
                    line[second + 1] == 'T'});
  }
  return tags;
}

}  // namespace

int InfoCommand(const std::string& table, bool json) {
  DbfFile dbf;
  OpenForReading(dbf, table);
  const HeaderKind kind = dbf.kind();
  std::string index_problem;
  const std::vector<TagLine> tags = TagsBeside(dbf, index_problem);
  if (json) {
    nlohmann::ordered_json fields = nlohmann::ordered_json::array();
    for (const FieldDescriptor& f : dbf.fields) {
      fields.push_back({{"name", f.name}, {"type", std::string(1, f.type)}, {"length", f.length},
                        {"decimals", f.decimals}, {"offset", f.offset}});
    }
    nlohmann::ordered_json out = {{"version", dbf.header[0]},
                          {"header_kind", HeaderKindName(kind)},
                          {"records", dbf.record_count},
                          {"header_length", dbf.header_length},
                          {"record_length", dbf.record_length},
                          {"updated", UpdatedDate(dbf)},
                          {"memo", dbf.has_memo},
                          {"production_index", HasProductionIndex(dbf)},
                          {"fields", fields}};
    nlohmann::ordered_json tag_list = nlohmann::ordered_json::array();
    for (const TagLine& tag : tags) {
      tag_list.push_back({{"name", tag.name}, {"key", tag.key}, {"for", tag.for_condition},
                          {"descending", tag.descending}, {"unique", tag.unique}});
    }
    out["tags"] = tag_list;
    if (!index_problem.empty()) out["index_problem"] = index_problem;
    std::cout << out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
  } else {
    std::printf("%s\n", dbf.file_name.c_str());
    std::printf("  header kind       %s (version 0x%02X)\n", HeaderKindName(kind), dbf.header[0]);
    std::printf("  records           %u\n", dbf.record_count);
    std::printf("  header length     %u\n", dbf.header_length);
    std::printf("  record length     %u\n", dbf.record_length);
    std::printf("  updated           %s\n", UpdatedDate(dbf).c_str());
    std::printf("  memo file         %s\n", dbf.has_memo ? "yes" : "no");
    std::printf("  production index  %s\n", HasProductionIndex(dbf) ? "yes" : "no");
    std::printf("  fields            %u\n", dbf.field_count);
    for (const FieldDescriptor& f : dbf.fields) {
      std::printf("    %-10s %c %3u %2u  at %u\n", f.name.c_str(), f.type, f.length, f.decimals,
                  f.offset);
    }
    if (!tags.empty() || !index_problem.empty()) std::printf("  tags              %zu\n", tags.size());
    for (const TagLine& tag : tags) {
      std::printf("    %-10s %s%s%s%s\n", tag.name.c_str(), tag.key.c_str(),
                  tag.for_condition.empty() ? "" : (" FOR " + tag.for_condition).c_str(),
                  tag.descending ? " descending" : "", tag.unique ? " unique" : "");
    }
    if (!index_problem.empty()) std::printf("    the index cannot be read: %s\n", index_problem.c_str());
  }
  CloseDbf(dbf);
  return kExitOk;
}

int DumpRawCommand(const std::string& table) {
  DbfFile dbf;
  OpenForReading(dbf, table);
  for (uint32_t n = 1; n <= dbf.record_count; ++n) {
    GetDbfRecord(dbf, n);
    std::printf("%u %c ", n, dbf.record[0] == kDeletedFlag ? '*' : ' ');
    std::fwrite(dbf.record.data() + 1, 1, dbf.record.size() - 1, stdout);
    std::fputc('\n', stdout);
  }
  CloseDbf(dbf);
  return kExitOk;
}

}  // namespace sorvel::tool
