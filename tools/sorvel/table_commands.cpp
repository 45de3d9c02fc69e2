// table_commands: create, info and dump --raw, straight on the table file layer.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <iostream>
#include <nlohmann/json.hpp>

#include "engine/code_page_text.h"
#include "engine/SvUtils.h"
#include "engine/dbf4.h"
#include "engine/field_definitions.h"
#include "engine/svcommon.h"
#include "engine/file_names.h"
#include "engine/foxpro_header.h"
#include "engine/svdbflow.h"
#include "engine/table_text.h"
#include "index/svndx.h"
#include "tools/sorvel/commands.h"
#include "tools/sorvel/table_access.h"
#include "tools/sorvel/utf8_text.h"
#include "tools/sorvel/database_container.h"

namespace sorvel::tool {
namespace {

constexpr int kMaxCharacterLength = 254;
constexpr int kMaxNumericLength = 20;
// Matches the longest numeric field: 20 less the point and one digit before it.
constexpr int kMaxNumericDecimals = 18;

struct FixedLength {
  char type;
  std::vector<int> lengths;  // what a definition may give: 0 takes the first
};
// Types whose length the format fixes; D accepts 10 too, the length of its text with the century.
const FixedLength kFixedLengths[] = {{'D', {8, 10}}, {'L', {1}}, {'M', {10}}};

// Accepts one to four digits and nothing else, so signs, blanks and points are refused and
// std::stoi cannot overflow. "0020" gives 20 and "12345" is refused; value is left alone on
// failure.
bool WholeNumber(const std::string& text, int& value) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stoi(text);
  return true;
}

}  // namespace

// One definition "name, C, 20, 0" exactly as the table will hold it; what the format cannot hold
// is refused rather than corrected.
bool StrictFieldDefinition(const std::string& line, FieldDescriptor& field, std::string& problem) {
  // The checks run from name to type to sizes, and the first failure sets problem and returns
  // false through the comma operator. By the time sizes are checked field already holds the name
  // and type, so a caller must ignore it when the result is false.
  const std::vector<std::string> items = DefinitionItems(line);
  if (items.size() != 4) return (problem = "a field definition needs four items separated by commas"), false;
  const std::string& name = items[0];
  // Bytes past ASCII are the letters of the table's page; the limit is on the stored bytes.
  auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80; };
  auto name_byte = [&](char c) { return letter(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '_'; };
  // The empty test comes first because name[0] is read right after it.
  if (name.empty() || name.size() > kFieldNameLimit || !letter(name[0]) ||
      !std::all_of(name.begin(), name.end(), name_byte)) {
    return (problem = "a field name is 1 to 10 letters, digits or _, beginning with a letter"), false;
  }
  // An item that is not a single character becomes '?', which is not among the letters searched
  // below and so is refused with the same message as a wrong letter.
  const char type = items[1].size() == 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(items[1][0]))) : '?';
  if (!std::strchr("CDFLMN", type)) return (problem = "the type is one of C, D, F, L, M and N"), false;
  int length = 0, decimals = 0;
  if (!WholeNumber(items[2], length) || !WholeNumber(items[3], decimals)) {
    return (problem = "length and decimals are whole numbers"), false;
  }
  // The name is stored in upper case, which is what lets CreateCommand find price and PRICE to be
  // the same field with a plain comparison.
  field = {UpperText(name), type, 0, 0, 0};
  for (const FixedLength& fixed : kFixedLengths) {
    if (fixed.type != type) continue;
    if (length != 0 && std::find(fixed.lengths.begin(), fixed.lengths.end(), length) == fixed.lengths.end()) {
      return (problem = std::string("a ") + type + " field is " + std::to_string(fixed.lengths[0]) + " long"), false;
    }
    if (decimals != 0) return (problem = std::string("a ") + type + " field has no decimals"), false;
    // The first length is stored whichever accepted one was given: "BORN, D, 10, 0" and "BORN, D,
    // 0, 0" both make a field of 8.
    field.length = static_cast<uint8_t>(fixed.lengths[0]);
    return true;
  }
  if (type == 'C') {
    if (length < 1 || length > kMaxCharacterLength) return (problem = "a C field is 1 to 254 long"), false;
    if (decimals != 0) return (problem = "a C field has no decimals"), false;
  } else {
    if (length < 1 || length > kMaxNumericLength) return (problem = std::string("an ") + type + " field is 1 to 20 long"), false;
    // With decimals, two more places are needed for the point and a leading digit. Length 5 with 3
    // decimals passes (3 + 2 = 5, as in 9.999), length 4 with 3 is refused; with 0 decimals a
    // length of 1 is enough.
    if (decimals > kMaxNumericDecimals || (decimals > 0 && decimals + 2 > length)) {
      return (problem = "decimals need room for the point and a digit before it (at most 18)"), false;
    }
  }
  // The limits checked above, 254 at most for a length and 18 for decimals, keep both casts to a
  // byte from losing anything.
  field.length = static_cast<uint8_t>(length);
  field.decimals = static_cast<uint8_t>(decimals);
  return true;
}

// The date is stored as one byte each for year, month and day, and the short header has them in
// another order and place. A year byte of 124 gives 2024; in a Visual FoxPro table 24 gives 1924
// first, then 2024, while 95 stays 1995. The bytes are not checked, so a zeroed date outside
// Visual FoxPro prints as 1900-00-00.
std::string UpdatedDate(const DbfFile& dbf) {
  const bool short_header = dbf.kind() == HeaderKind::kShort;
  int year = 1900 + (short_header ? dbf.header[5] : dbf.header[1]);
  // Visual FoxPro keeps the year within its century.
  if (dbf.kind() == HeaderKind::kVisualFoxPro && year < 1980) year += 100;
  int month = short_header ? dbf.header[3] : dbf.header[2];
  int day = short_header ? dbf.header[4] : dbf.header[3];
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// Opens read-only and shared, so looking at a table never changes it or keeps others out. The
// records are read as stored, in the page the table declares (or the --encoding choice).
bool OpenForReading(DbfFile& dbf, const std::string& table) {
  // The file mode is a setting shared by the whole program, so the previous value is put back on
  // both ways out. Opening reports failure by throwing ToolExit, which is why the catch restores
  // the mode and rethrows.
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
  if (error_state.ErrorCode != 0) return false;
  std::string problem;
  // The page is settled after opening because it depends on the table itself. When none can be
  // used the table is closed before the error is raised, so no open file is left behind whether or
  // not SetError throws.
  const std::optional<CodePage> page = CodePageForUse(dbf, problem);
  if (!page) {
    CloseDbf(dbf);
    SetError(code::kInvalidParameter,
             "Cannot read the text of " + dbf.file_name + ": " + problem + " [USE]");
    return false;
  }
  dbf.codepage = *page;
  return true;
}


int CreateCommand(const std::string& table, const std::vector<std::string>& definitions,
                  bool code_page_file, bool force) {
  // The existence test needs the name with its extension, as the user may give the table without
  // one.
  const std::string file_name = ForceExtension(table, ExtensionInCaseOf(table, "DBF"));
  if (!force && FileExists(file_name)) {
    std::cerr << "sorvel: " << file_name << " exists; --force replaces it\n";
    return kExitUsage;
  }
  const CodePage page = CodePageNamed(dbf4_settings.table_encoding).value_or(AnsiCodePage());
  // A driver byte of 0 means the header cannot name this page. Without a .cpg file nothing beside
  // or in the table would tell a reader how to decode it, so that case is refused before any file
  // is written.
  const uint8_t language_driver = LanguageDriverOf(page);
  if (language_driver == 0 && !code_page_file) {
    std::cerr << "sorvel: no language driver byte names " << page.name
              << "; give --cpg to name it in a .cpg file beside the table\n";
    return kExitUsage;
  }
  std::vector<FieldDescriptor> fields;
  for (const std::string& line : definitions) {
    // Names are stored in the table's page, like its text.
    std::string stored, lacking;
    // Conversion comes before parsing so that StrictFieldDefinition counts bytes as stored. In a
    // single-byte page a name of ten accented letters fits the limit, though its UTF-8 form is
    // longer than ten bytes.
    if (!Utf8ToPage(page, line, stored, lacking)) {
      std::cerr << "sorvel: " << page.name << " cannot hold " << lacking << " in \"" << line
                << "\"\n";
      return kExitUsage;
    }
    FieldDescriptor field;
    std::string problem;
    if (!StrictFieldDefinition(stored, field, problem)) {
      std::cerr << "sorvel: " << problem << ": \"" << line << "\"\n";
      return kExitUsage;
    }
    for (const FieldDescriptor& other : fields) {
      if (other.name == field.name) {
        // The name is in the table's page by now and has to go back to UTF-8 for the message.
        std::cerr << "sorvel: the field name " << PageToUtf8(page, field.name) << " is given twice\n";
        return kExitUsage;
      }
    }
    fields.push_back(field);
  }
  DbfFile dbf;
  // Creation waits until every definition has passed, so a mistake in the last one leaves an
  // existing table untouched even with --force.
  CreateDbf(dbf, table, fields, language_driver);
  // A .cpg file left beside the name would outrank the new table's own byte, so it is brought up
  // to date too.
  const std::string cpg = CodePageFileOf(dbf.file_name);
  if ((code_page_file || FileExists(cpg)) && !WriteCodePageFile(dbf.file_name, page)) {
    std::cerr << "sorvel: cannot write " << cpg << "\n";
    return kExitEngine;
  }
  return kExitOk;
}

namespace {

// One index tag as InfoCommand shows it; the texts stay in the table's encoding until they are
// printed.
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
    // ListTags may report trouble through the error code or by throwing, and both end up in
    // problem. Lines gathered before the failure are still parsed below, and the error code is
    // cleared so that it does not carry over to later calls.
    CheckErrorsOff quiet;
    ListTags(lines, RemoveExtension(dbf.file_name));
    if (error_state.ErrorCode != 0) problem = TakeErrorMessage();
  } catch (const ESorvelError&) {
    problem = TakeErrorMessage();
  }
  error_state.ErrorCode = 0;
  std::vector<TagLine> tags;
  // Lines come in pairs, the tag and then its FOR condition; a last line without a partner is
  // dropped.
  for (size_t n = 0; n + 1 < lines.size(); n += 2) {
    const std::string& line = lines[n];
    // The first three commas divide name, descending flag, unique flag and key. In
    // "NAME,F,T,UPPER(NAME)" they are at 4, 6 and 8, so the tag ascends, is unique and has the key
    // UPPER(NAME). The key is taken to the end of the line, so commas inside it survive.
    const size_t first = line.find(','), second = line.find(',', first + 1), third = line.find(',', second + 1);
    if (third == std::string::npos) continue;
    tags.push_back({line.substr(0, first), line.substr(third + 1), lines[n + 1], line[first + 1] == 'T',
                    line[second + 1] == 'T'});
  }
  return tags;
}

}  // namespace

namespace {

// What a field's flags add to its line: "nullable", "autoincrement next 3 step 1".
std::string FieldNotes(const FieldDescriptor& f) {
  // Each note begins with a blank so that InfoCommand can append the result straight after the
  // offset; a plain field gives an empty string. A negative null_bit marks a field that cannot be
  // null, and autoincrement is recognized by either the type '+' or the flag.
  std::string notes;
  if (f.null_bit >= 0) notes += " nullable";
  if (f.type == '+' || (f.flags & kFieldAutoIncrement)) {
    notes += " autoincrement next " + std::to_string(f.autoincrement_next) + " step " +
             std::to_string(f.autoincrement_step);
  }
  return notes;
}

}  // namespace

// Everything is gathered first and then printed as JSON or as text, so the two forms describe the
// same findings. A field or tag detail added to one branch has to be added to the other by hand.
int InfoCommand(const std::string& table, bool json) {
  DbfFile dbf;
  OpenForReading(dbf, table);
  // No record is read here; the texts of the tags are in the form a workarea holds them.
  dbf.oem_codepage = dbf.codepage == OemCodePage();
  const HeaderKind kind = dbf.kind();
  // The tail gives the record count that the file holds beside the one the header claims; the text
  // form prints the second only where they differ, while JSON gives both.
  const TableTail tail = DescribeTail(dbf);
  std::string index_problem;
  const std::vector<TagLine> tags = TagsBeside(dbf, index_problem);
  // A compound index is listed but not read: its tags are not shown and nothing maintains it.
  const std::string compound = CompoundIndexBeside(dbf);
  const std::vector<std::string> long_names = LongFieldNames(dbf);
  // The list of long names may be shorter than the field list, or empty; a field beyond its end
  // simply has no long name.
  auto long_name = [&](size_t i) { return i < long_names.size() ? long_names[i] : std::string(); };
  if (json) {
    nlohmann::ordered_json fields = nlohmann::ordered_json::array();
    for (const FieldDescriptor& f : dbf.fields) {
      nlohmann::ordered_json field = {{"name", StoredTextToUtf8(dbf, f.name)},
                                      {"type", std::string(1, f.type)},
                                      {"length", f.length}, {"decimals", f.decimals},
                                      {"offset", f.offset}};
      // The field is appended at the end of the pass, so fields.size() is still the index of the
      // current one here.
      if (!long_name(fields.size()).empty()) field["long_name"] = long_name(fields.size());
      if (f.null_bit >= 0) field["nullable"] = true;
      if (f.type == '+' || (f.flags & kFieldAutoIncrement)) {
        field["autoincrement"] = {{"next", f.autoincrement_next}, {"step", f.autoincrement_step}};
      }
      fields.push_back(field);
    }
    nlohmann::ordered_json out = {{"version", dbf.header[0]},
                          {"header_kind", HeaderKindName(kind)},
                          {"records", tail.records},
                          {"header_records", tail.header_count},
                          {"bytes_after_records", tail.garbage_bytes},
                          {"header_length", dbf.header_length},
                          {"record_length", dbf.record_length},
                          {"updated", UpdatedDate(dbf)},
                          {"memo", dbf.has_memo},
                          {"production_index", HasProductionIndex(dbf)},
                          {"encoding", dbf.codepage.name},
                          {"language_driver", LanguageDriver(dbf)},
                          {"fields", fields}};
    // When the table carries a driver name, that text replaces the number set above under the same
    // key, so a consumer has to accept either type.
    if (!dbf.language_driver.empty()) out["language_driver"] = dbf.language_driver;
    if (!compound.empty()) {
      out["compound_index"] = {{"file", compound}, {"used", false}};
    }
    nlohmann::ordered_json tag_list = nlohmann::ordered_json::array();
    for (const TagLine& tag : tags) {
      tag_list.push_back({{"name", TableTextToUtf8(dbf, tag.name)},
                          {"key", TableTextToUtf8(dbf, tag.key)},
                          {"for", TableTextToUtf8(dbf, tag.for_condition)},
                          {"descending", tag.descending}, {"unique", tag.unique}});
    }
    out["tags"] = tag_list;
    // The key is present only when reading the index failed; an empty tags array without it means
    // no tags were found.
    if (!index_problem.empty()) out["index_problem"] = index_problem;
    // Names and tag texts come from the table, so bytes that are not valid UTF-8 are replaced
    // rather than making dump throw.
    std::cout << out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
  } else {
    std::printf("%s\n", dbf.file_name.c_str());
    std::printf("  header kind       %s (version 0x%02X)\n", HeaderKindName(kind), dbf.header[0]);
    std::printf("  records           %u\n", tail.records);
    if (tail.header_count != tail.records) {
      std::printf("  header count      %u (the file holds %u)\n", tail.header_count, tail.records);
    }
    if (tail.garbage_bytes != 0) {
      std::printf("  after the records %llu bytes that are no records\n",
                  static_cast<unsigned long long>(tail.garbage_bytes));
    }
    std::printf("  header length     %u\n", dbf.header_length);
    std::printf("  record length     %u\n", dbf.record_length);
    std::printf("  updated           %s\n", UpdatedDate(dbf).c_str());
    std::printf("  memo file         %s\n", dbf.has_memo ? "yes" : "no");
    std::printf("  production index  %s\n", HasProductionIndex(dbf) ? "yes" : "no");
    std::printf("  encoding          %s (language driver 0x%02X)\n", dbf.codepage.name.c_str(),
                LanguageDriver(dbf));
    if (!compound.empty()) {
      std::printf("  compound index    %s (present, not used: its tags are neither read nor kept up to date)\n",
                  compound.c_str());
    }
    if (!dbf.language_driver.empty()) std::printf("  language driver   %s\n", dbf.language_driver.c_str());
    std::printf("  fields            %u\n", dbf.field_count);
    for (size_t i = 0; i < dbf.fields.size(); ++i) {
      const FieldDescriptor& f = dbf.fields[i];
      const std::string notes =
          FieldNotes(f) + (long_name(i).empty() ? "" : " long name " + long_name(i));
      std::printf("    %s %c %3u %2u  at %u%s\n", PaddedName(StoredTextToUtf8(dbf, f.name)).c_str(),
                  f.type, f.length, f.decimals, f.offset, notes.c_str());
    }
    // The heading also appears with a count of 0 when the index could not be read, which gives the
    // problem line below something to stand under.
    if (!tags.empty() || !index_problem.empty()) std::printf("  tags              %zu\n", tags.size());
    for (const TagLine& tag : tags) {
      // The converted strings are temporaries that last until the end of the whole printf
      // statement, so their c_str() pointers are valid for the call. Storing such a pointer in a
      // variable first would leave it dangling.
      std::printf("    %s %s%s%s%s\n", PaddedName(TableTextToUtf8(dbf, tag.name)).c_str(),
                  TableTextToUtf8(dbf, tag.key).c_str(),
                  tag.for_condition.empty()
                      ? ""
                      : (" FOR " + TableTextToUtf8(dbf, tag.for_condition)).c_str(),
                  tag.descending ? " descending" : "", tag.unique ? " unique" : "");
    }
    if (!index_problem.empty()) std::printf("    the index cannot be read: %s\n", index_problem.c_str());
  }
  CloseDbf(dbf);
  return kExitOk;
}

// Prints each record as its number, a deletion mark and the field bytes as one run of text,
// without dividing them into fields. Deleted records are included, marked with '*'.
int DumpRawCommand(const std::string& table) {
  DbfFile dbf;
  OpenForReading(dbf, table);
  // Record numbers start at 1, so an empty table prints nothing.
  for (uint32_t n = 1; n <= dbf.record_count; ++n) {
    GetDbfRecord(dbf, n);
    // The first byte of a record is the deletion flag, tested below, so the text starts one byte
    // later and is one byte shorter. The view points into the record buffer and has to be
    // converted before the next GetDbfRecord refills it.
    const std::string_view stored(reinterpret_cast<const char*>(dbf.record.data()) + 1,
                                  dbf.record.size() - 1);
    const std::string text = StoredTextToUtf8(dbf, stored);
    std::printf("%u %c ", n, dbf.record[0] == kDeletedFlag ? '*' : ' ');
    // Written by length, since a record may hold NUL bytes at which %s would stop.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  }
  CloseDbf(dbf);
  return kExitOk;
}

}  // namespace sorvel::tool
