// Small fixtures of the framework's tests: a table of movies in memory, and a data link that
// writes down what it is told.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/data/DataLink.h"
#include "platform/data/DataSource.h"
#include "platform/memory_dataset.h"

namespace sorvel::test {

// TITLE "Movie 1" ... , YEAR 1951 ..., RATING 1.5 ..., COLOR on odd rows, PREMIERE 1951-01-01 ...,
// PLOT "Plot 1" ... ; not yet open.
std::unique_ptr<MemoryDataSet> Movies(int count);

// The titles of the rows a link holds, in order ("Movie 3" ...), reading each row as a grid does.
std::vector<std::string> RowTitles(class RecordingLink& link);

class RecordingLink : public TDataLink {
 public:
  explicit RecordingLink(TDataSource& source, int rows = 1) {
    SetBufferCount(rows);
    SetDataSource(&source);
  }
  std::vector<std::string> log;
  std::string edit_text;  // written to TITLE by UpdateData when not empty

 protected:
  void ActiveChanged() override { log.push_back(Active() ? "active" : "inactive"); }
  void CheckBrowseMode() override { log.push_back("check browse mode"); }
  void DataSetChanged() override { log.push_back("dataset changed"); }
  void DataSetScrolled(int distance) override {
    log.push_back("scrolled " + std::to_string(distance));
  }
  void EditingChanged() override { log.push_back(Editing() ? "editing" : "not editing"); }
  void LayoutChanged() override { log.push_back("layout changed"); }
  void RecordChanged(TField* field) override {
    log.push_back("record changed" + (field ? " " + field->FieldName() : std::string()));
  }
  void UpdateData() override;
};

}  // namespace sorvel::test
