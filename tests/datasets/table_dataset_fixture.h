// A table dataset over real movie tables for the dataset tests: the table is opened shared and
// written under the engine's locks, as the file dataset does it; every event the dataset fires is
// written down in order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/usvcds.h"
#include "dates/date_settings.h"
#include "engine/dbf4.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"
#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel::test {

class MovieDataSet : public TSvCDataSet {
 public:
  explicit MovieDataSet(bool designing = false);
  ~MovieDataSet() override { Close(); }
  std::vector<std::string> events;

 protected:
  bool OpenTable(const std::string& name) override;
  void AppendWithLock() override;
  void DeleteWithLock() override;
  void RestoreWithLock() override;
  void ReplaceWithLock() override;
};

// A movie record in the table's stored form.
std::string MovieRecord(const char* title, int year, char color, int runtime, const char* stars,
                        const char* director, int plot, const char* premiere);

class TableDataSetTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // movie.dbf with Star Wars, Alien, Blade Runner; `flags` are the deletion flags by record.
  std::string MovieTable(const std::string& flags = "");
  // The stored record n of a table file (deletion flag first).
  std::string StoredRecord(const std::string& table, uint32_t n);
  std::vector<std::string> Titles(TDataSet& dataset);  // walking forward from First
  // Any engine failure the dataset causes from here on raises ESorvelError and fails the test.
  void ReportEngineFailures() {
    error_state.CheckErrors = true;
    error_state.RaiseErrors = true;
  }

  TempDir dir;
  std::vector<std::string> messages;
};

}  // namespace sorvel::test
