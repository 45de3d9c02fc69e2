// aSvNav: the delete-or-restore button and the navigator's published properties.
#include "components/aSvNav.h"

#include "components/library_dataset.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form_classes.h"
#include "platform/ui/resources.h"

namespace sorvel {

// Steers the navigator's delete button by the kind of dataset behind it. BtnClick lets the other
// buttons through to the base class, and DeleteOrRestore hands delete back to it for a dataset
// that is not the library's. For the library's dataset it flips the deletion mark itself, and so
// it also sends the click notice itself.
void TSvNavigator::BtnClick(TNavigateBtn button) {
  if (button == nbDelete) {
    DeleteOrRestore();
  } else {
    TDBNavigator::BtnClick(button);
  }
}

void TSvNavigator::DeleteOrRestore() {
  TDataSource* source = DataSource();
  if (!source || !source->DataSet() || source->State() == dsInactive) return;
  TDataSet& dataset = *source->DataSet();
  auto* library = dynamic_cast<LibraryDataSet*>(&dataset);
  if (!library) {
    TDBNavigator::BtnClick(nbDelete);
    return;
  }
  if (!dataset.CanModify()) return;
  // An empty table has no record to mark or restore.
  const bool has_record = !(dataset.State() == dsBrowse && dataset.IsEmpty());
  if (has_record && library->Deleted()) {
    // With ConfirmRestore false the || stops before the question, and the record is restored at
    // once.
    if (!ConfirmRestore || ConfirmOkCancel(LoadResString(res::kRestoreRecordQuestion))) {
      library->SetDeleted(false);
    }
  } else if (has_record) {
    if (!ConfirmDelete || ConfirmOkCancel(LoadResString(res::kDeleteRecordQuestion))) {
      library->SetDeleted(true);
    }
  }
  // Also reached when the user refuses or the table is empty.
  NotifyClick(nbDelete);
}

void RegisterSvNavigatorClasses() {
  static const bool registered = [] {
    RegisterStandardClasses();
    RegisterComponentClass<TSvNavigator>("TSvNavigator")
        .Inherits<TDBNavigator>()
        .Creatable()
        .Boolean("ConfirmRestore", [](TSvNavigator& n, bool v) { n.ConfirmRestore = v; });
    return true;
  }();
  (void)registered;
}

}  // namespace sorvel
