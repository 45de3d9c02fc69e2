// grid_indicator: the indicator column. Each row's cell takes the row's IndicatorColor; the row of
// the active record shows an arrow, a pencil while the record is edited, a star while it is new.
#include "components/sv_grid.h"
#include "platform/data/DataSet.h"

namespace sorvel {

namespace {

constexpr int kArrowImage = 0;
constexpr int kEditImage = 1;
constexpr int kInsertImage = 2;

}  // namespace

void TCustomSvGrid::DrawIndicatorCell(int row, const TRect& rect, int inset) {
  TCanvas& canvas = Canvas();
  const TSvRowColors& colors = RowColors(row >= title_offset_ ? row : 0);
  canvas.Brush.Color = colors.IndicatorColor;
  canvas.FillRect(rect);
  const int data_row = row - title_offset_;
  if (!data_link_.Active() || data_row < 0 || data_row != data_link_.ActiveRecord()) return;
  const TDataSetState state = data_link_.DataSet()->State();
  const int image = state == dsEdit ? kEditImage : state == dsInsert ? kInsertImage : kArrowImage;
  indicators_.BkColor = colors.IndicatorColor;
  indicators_.Draw(canvas, rect.Right - indicators_.Width() - inset,
                   (rect.Top + rect.Bottom - indicators_.Height()) / 2, image);
  last_indicator_row_ = row;
}

}  // namespace sorvel
