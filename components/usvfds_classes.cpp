// usvfds_classes: the published properties and events of TSvDbf, as stored forms name them.
#include "components/usvfds.h"
#include "platform/data/DataSet.h"
#include "platform/ui/form_classes.h"

namespace sorvel {
namespace {

// Describes TSvFileDataSet and TSvDbf to the stored-form reader, tying each property name to a
// function that hands the value to the component. OnCreated sets Loading before the properties
// arrive, and Active is merely noted by SetStoredActive. StoredFormLoaded then clears Loading and
// opens the table if that was asked for. RegisterSvDbfClasses is the way in and registers base
// classes ahead of those that inherit from them.
const EnumNames<TSvTableLanguage> kTableLanguageNames = {{"tlOem", tlOem}, {"tlAnsi", tlAnsi}};

const EnumNames<TCreateIndexType> kCreateIndexNames = {
    {"ciNotFound", ciNotFound}, {"ciAlways", ciAlways},
    {"ciVerifyHeader", ciVerifyHeader}, {"ciNever", ciNever}};

void RegisterFileDataSet() {
  RegisterComponentClass<TSvFileDataSet>("TSvFileDataSet")
      .Inherits<TDataSet>()
      // The table opens only once every property is read, whatever their order.
      .OnCreated([](TSvFileDataSet& d, const std::string& name) {
        d.Name = name;
        d.Loading = true;
      })
      .OnLoaded([](TSvFileDataSet& d) { d.StoredFormLoaded(); })
      .Boolean("Active", [](TSvFileDataSet& d, bool v) { d.SetStoredActive(v); })
      .String("DbfFileName", [](TSvFileDataSet& d, const std::string& v) { d.SetDbfFileName(v); })
      .Strings("DbfFields",
               [](TSvFileDataSet& d, const std::vector<std::string>& v) { d.DbfFields = v; })
      .Boolean("HideDeletedRecs", [](TSvFileDataSet& d, bool v) { d.SetHideDeletedRecs(v); })
      .Enum<TSvTableLanguage>(
          "TableLanguage", [](TSvFileDataSet& d, TSvTableLanguage v) { d.TableLanguage = v; },
          kTableLanguageNames)
      .Boolean("ReadOnly", [](TSvFileDataSet& d, bool v) { d.ReadOnly = v; })
      .Boolean("ShowProgress", [](TSvFileDataSet& d, bool v) { d.ShowProgress = v; })
      .Boolean("AutoFixRecCount", [](TSvFileDataSet& d, bool v) { d.AutoFixRecCount = v; })
      .Boolean("CreateIfNotFound", [](TSvFileDataSet& d, bool v) { d.CreateIfNotFound = v; })
      .Boolean("Exclusive", [](TSvFileDataSet& d, bool v) { d.SetExclusive(v); })
      .Enum<TCreateIndexType>(
          "CreateIndex", [](TSvFileDataSet& d, TCreateIndexType v) { d.CreateIndex = v; },
          kCreateIndexNames)
      .Strings("IndexList",
               [](TSvFileDataSet& d, const std::vector<std::string>& v) { d.IndexList = v; })
      .Event("OnBeforeMakeIndex", &TSvFileDataSet::OnBeforeMakeIndex)
      .Event("OnAfterMakeIndex", &TSvFileDataSet::OnAfterMakeIndex)
      .Event("OnALockFailedOnInsert", &TSvFileDataSet::OnALockFailedOnInsert)
      .Event("OnRLockFailedOnDelete", &TSvFileDataSet::OnRLockFailedOnDelete)
      .Event("OnRLockFailedOnPost", &TSvFileDataSet::OnRLockFailedOnPost)
      .Event("OnRLockFailedOnRestore", &TSvFileDataSet::OnRLockFailedOnRestore);
}

}  // namespace

// The work sits in the initializer of a static local, which the language runs once, so further
// calls do nothing.
void RegisterSvDbfClasses() {
  static const bool registered = [] {
    RegisterStandardClasses();
    // TDataSet may already be registered by other code, so it is looked up first. It has to be
    // there before RegisterFileDataSet names it as the base.
    if (!FindComponentClass(std::type_index(typeid(TDataSet)))) {
      RegisterComponentClass<TDataSet>("TDataSet");
    }
    RegisterFileDataSet();
    // Adds no properties of its own: those of TSvFileDataSet come by inheritance, and here only
    // TSvDbf is marked as creatable.
    RegisterComponentClass<TSvDbf>("TSvDbf").Inherits<TSvFileDataSet>().Creatable();
    return true;
  }();
  (void)registered;
}

}  // namespace sorvel
