// export: the walk over the table and its tags that both targets share.
#include "sqlite/export.h"

#include <cctype>

#include "engine/SvUtils.h"
#include "engine/dbf4.h"
#include "engine/file_names.h"
#include "sqlite/table_area.h"
#include "sqlite/table_tags.h"
#include "sqlite/tag_translation.h"

namespace sorvel::sql {
namespace {

// Copies one dBase table into an SQL target through an ExportWriter. Export opens the table in a
// workarea, sends the CREATE TABLE statement, then a row per record, then an index for each tag
// that can be translated, and commits last. Columns and tags are read from the workarea that
// opening has just selected. A tag that cannot be carried over is reported through the note
// callback and skipped, while an exception ends the export before Commit. AreaGuard closes the
// workarea on either way out, which is why it cannot be copied: two guards would close the same
// area twice.
class AreaGuard {
 public:
  explicit AreaGuard(int area) : area_(area) {}
  ~AreaGuard() { CloseTableArea(area_); }
  AreaGuard(const AreaGuard&) = delete;
  AreaGuard& operator=(const AreaGuard&) = delete;

 private:
  int area_;
};

std::string CreateTable(const std::string& name, const std::vector<Column>& columns, Target target,
                        bool with_deleted) {
  std::string sql = "CREATE TABLE " + QuoteIdentifier(name) + " (";
  for (size_t n = 0; n < columns.size(); ++n) {
    sql += (n ? ", " : "") + QuoteIdentifier(columns[n].name) + " " + DeclaredType(columns[n], target);
  }
  if (with_deleted) sql += std::string(columns.empty() ? "" : ", ") + "\"deleted\" boolean";
  return sql + ")";
}

// The index of one tag, or empty and the reason.
std::string CreateIndex(const std::string& table, const TagDefinition& tag,
                        const std::vector<Column>& columns, Target target, std::string& problem) {
  const Translation key = TranslateKey(tag.key_expression, columns, target);
  if (key.sql.empty()) {
    problem = key.problem;
    return "";
  }
  // An expression key gets parentheses of its own, which PostgreSQL requires, while a plain column
  // goes in bare. Table movie with tag TITLE gives the index name movie_title.
  std::string sql = "CREATE INDEX " + QuoteIdentifier(table + "_" + LowerText(tag.name)) + " ON " +
                    QuoteIdentifier(table) + " (" + (key.plain_column ? key.sql : "(" + key.sql + ")") +
                    (tag.descending ? " DESC" : "") + ")";
  if (!tag.for_condition.empty()) {
    const Translation condition = TranslateCondition(tag.for_condition, columns, target);
    // A condition without a translation drops the whole index; leaving out just the WHERE would
    // index records the tag excludes.
    if (condition.sql.empty()) {
      problem = "FOR " + tag.for_condition + ": " + condition.problem;
      return "";
    }
    sql += " WHERE " + condition.sql;
  }
  return sql;
}

}  // namespace

ExportResult Export(const std::string& table, ExportWriter& writer, const ExportSettings& settings) {
  const int area = OpenTableArea(table, false, "", false);
  AreaGuard guard(area);
  const std::vector<Column> columns = ColumnsOf(CurrentWorkarea()->dbf.fields);
  const std::vector<TagDefinition> tags = ProductionTags();
  const std::string name =
      settings.table_name.empty() ? LowerText(BaseNameOf(CurrentWorkarea()->dbf.file_name)) : settings.table_name;
  const Target target = writer.target();
  writer.Begin(CreateTable(name, columns, target, settings.with_deleted), name, columns, settings.with_deleted);

  ExportResult result;
  // The walk below acts on whichever workarea is selected, so the area is selected again after the
  // writer has run.
  Select(area);
  SetIgnoreDel(!settings.with_deleted);
  const uint64_t total = RecCount();
  // One buffer serves the whole walk and is overwritten for each record, so a writer that keeps
  // rows has to copy them.
  std::vector<Value> values(columns.size());
  for (GoTop(); !dEOF(); SKIP(1)) {
    for (size_t n = 0; n < columns.size(); ++n) values[n] = ReadValue(columns[n]);
    writer.Row(values, *FieldAddress(0) != 0);
    ++result.records;
    // Progress is given as the record number, not the count exported, because skipped deleted
    // records would leave the count short of the total.
    if (settings.progress && result.records % 4096 == 0) settings.progress(RecNo(), total);
  }
  writer.EndRows();
  if (settings.progress) settings.progress(total, total);

  for (const TagDefinition& tag : tags) {
    std::string problem;
    const std::string sql = CreateIndex(name, tag, columns, target, problem);
    // Either step can fill in problem: the translation, or the writer when it refuses the
    // statement. The writer is not called when there is no SQL.
    if (!sql.empty() && writer.CreateIndex(sql, problem)) {
      ++result.indexes;
      if (tag.unique && settings.note) {
        settings.note("tag " + tag.name + " is UNIQUE, which in dBase keeps the first record of each "
                      "key: exported as a plain index, so that no record is refused");
      }
    } else if (settings.note) {
      settings.note("tag " + tag.name + " (" + tag.key_expression + ") skipped: " + problem);
    }
  }
  writer.Commit();
  return result;
}

}  // namespace sorvel::sql
