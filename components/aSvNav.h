// aSvNav: TSvNavigator, the navigator bar whose delete button also restores. On the library's own
// dataset the button marks the current record deleted, or restores it when it is marked already
// (as it is seen while the dataset shows deleted records); on any other dataset it is the
// platform's delete with the platform's question.
#pragma once

#include "platform/ui/db_navigator.h"

namespace sorvel {

class TSvNavigator : public TDBNavigator {
 public:
  explicit TSvNavigator(QWidget* parent = nullptr) : TDBNavigator(parent) {}

  // Ask before restoring; ConfirmDelete asks before deleting.
  bool ConfirmRestore = false;

  void BtnClick(TNavigateBtn button) override;

 private:
  void DeleteOrRestore();
};

// Registers TSvNavigator (and the platform's classes beneath it) for stored forms, once.
void RegisterSvNavigatorClasses();

}  // namespace sorvel
