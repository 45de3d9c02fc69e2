// The grid over a Visual FoxPro table: a column per field the dataset offers, date-times with
// their time of day, null values as empty cells.
#include <gtest/gtest.h>

#include <QApplication>

#include "components/aSvGrids.h"
#include "engine/foxpro_header.h"
#include "movie_file.h"
#include "platform/data/DataSource.h"
#include "support/foreign_tables.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

// Writes a two-record FoxPro table, opens it through a dataset and checks the text each grid
// column shows. The texts come from the columns' fields, so they follow the current record: the
// first before Next, the second after it. The grid lives in an inner scope, so it is gone before
// the source lets go of the dataset.
TEST(ForeignFieldsGrid, ShowsTheNewTypesAndNulls) {
  test::TempDir dir;
  using test::ForeignField;
  const std::vector<ForeignField> fields = {
      {"ID", 'I', 4}, {"PRICE", 'Y', 8, 4}, {"SEEN", 'T', 8}, {"N", 'N', 5, 1, kFieldNullable},
      {"_NullFlags", '0', 1, 0, kFieldSystem | kFieldBinary}};
  // Currency counts ten-thousandths, so -123456 shows as -12.3456. The time counts milliseconds:
  // 49510000 is 49510 seconds, or 13:45:10.
  const std::string first = test::FoxInt(7) + test::FoxCurrency(-123456) +
                            test::FoxDateTime(2460370, 49510000) + " 12.5" + std::string(1, '\0');
  // Bit 0 of the last byte marks N, the one nullable field, as null.
  const std::string second = test::FoxInt(8) + test::FoxCurrency(0) + test::FoxDateTime(0, 0) +
                             "     " + "\x01";
  test::WriteFileBytes(dir.file("fox.dbf"), test::FoxProTable(0x30, fields, {first, second}));
  test::ResetErrorState();
  test::CountingDbf dbf;
  dbf.SetDbfFileName(dir.file("fox.dbf"));
  dbf.Open();
  TDataSource source;
  source.SetDataSet(&dbf);
  {
    TSvGrid grid;
    grid.resize(400, 200);
    grid.SetDataSource(&source);
    grid.show();
    QApplication::processEvents();
    // The system field _NullFlags gets no column.
    ASSERT_EQ(grid.Columns().Count(), 4);
    auto cell = [&](int column) { return grid.Columns()[column].Field()->DisplayText(); };
    EXPECT_EQ(cell(0), "7");
    EXPECT_EQ(cell(1), "-12.3456");
    EXPECT_NE(cell(2).find("13:45:10"), std::string::npos) << cell(2);
    EXPECT_EQ(cell(3), "12.5");
    dbf.Next();
    QApplication::processEvents();
    EXPECT_EQ(cell(2), "") << "no date-time";
    EXPECT_EQ(cell(3), "") << "null";
    EXPECT_FALSE(grid.grab().isNull());
  }
  source.SetDataSet(nullptr);
  dbf.Close();
}

}  // namespace
}  // namespace sorvel
