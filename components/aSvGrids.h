// aSvGrids: the library's data grid. TSvGrid (sv_grid.h) shows the records of a data source in
// rows and their fields in columns (grid_columns.h), painting each row in colours the program may
// choose per record, deleted records in red, boolean fields as boxes, and an indicator of the
// current record; it moves, edits, appends, deletes and restores records from the keyboard and
// the mouse. The grid reaches its dataset through TSvGridDataLink (grid_data_link.h), and the
// library's own dataset for deletion marks through LibraryDataSet (library_dataset.h).
#pragma once

#include "components/grid_columns.h"
#include "components/grid_data_link.h"
#include "components/library_dataset.h"
#include "components/sv_data_link.h"
#include "components/sv_grid.h"
