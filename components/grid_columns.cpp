// grid_columns: the collection of a grid's columns.
#include "components/grid_columns.h"

#include <algorithm>

#include "components/sv_grid.h"

namespace sorvel {

// Keeps the columns in order and turns their changes into layout requests. A change to the list
// ends in Update, which asks the grid for a new layout at once or, between BeginUpdate and
// EndUpdate, only notes that one is due.
int TSvGridColumns::IndexOf(const TSvColumn* column) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == column) return static_cast<int>(i);
  }
  return -1;
}

void TSvGridColumns::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
  Update(nullptr);
}

void TSvGridColumns::Clear() {
  if (items_.empty()) return;
  items_.clear();
  Update(nullptr);
}

void TSvGridColumns::Move(int from, int to) {
  if (from < 0 || from >= Count()) return;
  to = std::clamp(to, 0, Count() - 1);
  if (from == to) return;
  auto column = std::move(items_[static_cast<size_t>(from)]);
  // The target counts after the removal: with A B C D, moving 0 to 2 gives B C A D.
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(column));
  Update(nullptr);
}

bool TSvGridColumns::Customized() const {
  return !items_.empty() && !dynamic_cast<const TPassthroughColumn*>(items_.front().get());
}

void TSvGridColumns::RestoreDefaults() {
  ColumnsUpdate update(*this);
  for (auto& column : items_) column->RestoreDefaults();
}

void TSvGridColumns::EndUpdate() {
  if (update_count_ > 0) --update_count_;
  // Nested updates count down; the outermost one reports.
  if (update_count_ == 0 && changed_in_update_) {
    changed_in_update_ = false;
    Update(nullptr);
  }
}

void TSvGridColumns::Update(TSvColumn*) {
  if (update_count_ > 0) {
    changed_in_update_ = true;
    return;
  }
  // A loading grid is not told, and nothing is noted for later.
  if (grid_ && !grid_->Loading()) grid_->LayoutChanged();
}

}  // namespace sorvel
