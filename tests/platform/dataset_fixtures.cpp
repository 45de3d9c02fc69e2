// The fixtures of the framework's tests.
#include "platform/dataset_fixtures.h"

#include "platform/data/DataSet.h"
#include "platform/data/DateTime.h"

namespace sorvel::test {

std::unique_ptr<MemoryDataSet> Movies(int count) {
  auto movies = std::make_unique<MemoryDataSet>(std::vector<Column>{
      {"TITLE", ftString, 20},
      {"YEAR", ftInteger},
      {"RATING", ftFloat},
      {"COLOR", ftBoolean},
      {"PREMIERE", ftDate},
      {"PLOT", ftMemo},
  });
  for (int i = 1; i <= count; ++i) {
    // The values follow the order of the columns above. Dividing by 2.0 keeps the halves: row 3
    // gets 2.5.
    movies->AddRow({"Movie " + std::to_string(i), 1950 + i, 1.0 + i / 2.0, i % 2 == 1,
                    Variant::FromDateTime(EncodeDate(1950 + i, 1, 1)),
                    "Plot " + std::to_string(i)});
  }
  return movies;
}

std::vector<std::string> RowTitles(RecordingLink& link) {
  std::vector<std::string> titles;
  const int active = link.ActiveRecord();
  for (int row = 0; row < link.RecordCount(); ++row) {
    // Fields read from the link's active record, so each row is made active in turn. The old row
    // is put back after the loop; otherwise looking at the titles would move the link.
    link.SetActiveRecord(row);
    titles.push_back(link.DataSet()->FieldByName("TITLE").AsString());
  }
  link.SetActiveRecord(active);
  return titles;
}

// The call is logged before the field is written, so it precedes anything the write itself might
// log. An empty edit_text leaves the field alone.
void RecordingLink::UpdateData() {
  log.push_back("update data");
  if (!edit_text.empty()) DataSet()->FieldByName("TITLE").SetAsString(edit_text);
}

}  // namespace sorvel::test
