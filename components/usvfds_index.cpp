// usvfds_index: the file dataset's index step and its searches through the controlling order.
// The step runs once per opening, on the workarea the table was just opened in: it opens the
// production index, checks its tags against IndexList, or builds it anew after asking the
// application, with a progress form while it builds.
#include <cstdio>
#include <memory>

#include "components/usvfds.h"
#include "engine/SvUtils.h"
#include "engine/dbf4.h"
#include "engine/file_names.h"
#include "engine/svcommon.h"
#include "engine/svdbflow.h"
#include "platform/data/TextConversions.h"
// Qt's keywords would clash with the engine's headers above.
#include "components/svmsg.h"

namespace sorvel {
namespace {

constexpr uint16_t kIndexOfOtherVersion = 223;

// The codes of SetIndexTo that mean there is no usable index file to open, so one is built.
bool IndexUnusable(uint16_t failure) {
  return failure == code::kFileNotFound || failure == code::kCorruptedIndex ||
         failure == kIndexOfOtherVersion;
}
constexpr int kProgressSteps = static_cast<int>(TSvProgress100::kBars);

// The progress form of the index being built, advanced by the builder's callback (a plain
// function, so it finds the form here).
struct IndexBuildProgress {
  TSvProgress100* form = nullptr;
};
IndexBuildProgress index_build_progress;

void StepIndexBuildProgress() {
  if (!index_build_progress.form) return;
  index_build_progress.form->Step();
  if (indexing_settings.OnProgressStep) indexing_settings.OnProgressStep(*index_build_progress.form);
}

// Shows the form and installs the callback for one build; both go whatever way the build ends.
class ProgressWhileBuilding {
 public:
  explicit ProgressWhileBuilding(const std::string& index_file)
      : form_(std::make_unique<TSvProgress100>(nullptr, "Indexing " + index_file + "...")) {
    index_build_progress.form = form_.get();
    SetIndexProgress(StepIndexBuildProgress, kProgressSteps);
  }
  ~ProgressWhileBuilding() {
    SetIndexProgress(nullptr, 0);
    index_build_progress.form = nullptr;
  }
  ProgressWhileBuilding(const ProgressWhileBuilding&) = delete;
  ProgressWhileBuilding& operator=(const ProgressWhileBuilding&) = delete;

 private:
  std::unique_ptr<TSvProgress100> form_;
};

// The table's production index: its name with the extension MDX, in the case of the name unless a
// file in the other case is already there.
std::string ProductionIndexFile(const std::string& table_file) {
  const std::string usual = ChangeExtension(table_file, ExtensionInCaseOf(table_file, "MDX"));
  if (FileExists(usual)) return usual;
  for (const char* extension : {"MDX", "mdx"}) {
    const std::string other = ChangeExtension(table_file, extension);
    if (FileExists(other)) return other;
  }
  return usual;
}

// Erases the semaphore file unless a program has it open (every user keeps it open while logged
// in); true when it is still there afterwards, so the index is in use elsewhere. Deleting an open
// file would succeed here, so the file is first opened for this program alone.
bool SemaphoreHeldElsewhere(const std::string& semaphore_file) {
  if (!FileExists(semaphore_file)) return false;
  File probe;
  if (probe.Open(semaphore_file, kAccessReadWrite | kShareDenyAll) == 0) {
    std::remove(semaphore_file.c_str());
    probe.Close();
  }
  return FileExists(semaphore_file);
}

bool SameLinesIgnoringCase(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (size_t n = 0; n < a.size(); ++n) {
    if (!SameText(a[n], b[n])) return false;
  }
  return true;
}

// The platform's text of a value.
std::string VariantText(const Variant& value) {
  switch (value.Type()) {
    case VarType::Null: return "";
    case VarType::Boolean: return value.AsBoolean() ? "True" : "False";
    case VarType::Integer: return IntToStr(value.AsInteger());
    case VarType::Float: return FloatToStr(value.AsDouble());
    case VarType::String: return value.AsString();
    case VarType::Date: return DateToStr(value.AsDateTime());
  }
  return "";
}

}  // namespace

std::vector<std::string> PairedIndexList(const std::vector<std::string>& list) {
  std::vector<std::string> paired = list;
  if (paired.size() % 2 != 0) paired.emplace_back();
  return paired;
}

std::vector<TagDefinition> TagDefinitionsFromIndexList(const std::vector<std::string>& list) {
  const std::vector<std::string> paired = PairedIndexList(list);
  std::vector<TagDefinition> definitions;
  for (size_t n = 0; n < paired.size(); n += 2) {
    TagDefinition definition;
    if (!TagDefinitionFromLines(paired[n], paired[n + 1], definition)) {
      // Not of the form: the name alone, so that building reports the tag rather than skipping it.
      definition = TagDefinition{};
      definition.name = paired[n].substr(0, paired[n].find(',')).substr(0, 10);
      if (TrimBlanksAndControls(definition.name).empty()) definition.name = "?";
    }
    definitions.push_back(definition);
  }
  definitions.emplace_back();  // the end of the list
  return definitions;
}

void TSvFileDataSet::IndexStep() {
  if (Designing) return;
  Workarea* area = CurrentWorkarea();
  if (!area) return;
  TCreateIndexType policy = CreateIndex;
  if (!IndexList.empty()) {
    SetProductionIndexFlag(area->dbf, true);
  } else if (HasProductionIndex(area->dbf)) {
    policy = ciNever;
  } else {
    return;
  }
  const std::string index_file = ProductionIndexFile(area->dbf.file_name);
  if (policy == ciNever) {
    SetIndexTo(index_file);
    return;
  }
  if (CheckedPolicy(policy, index_file) == ciAlways) BuildIndex(index_file);
}

// Turns the policy into open (ciNotFound, the index is then open) or build (ciAlways). Nothing
// here is reported: an unusable index turns into a rebuild, any other failure stays in ErrorCode.
TCreateIndexType TSvFileDataSet::CheckedPolicy(TCreateIndexType policy,
                                               const std::string& index_file) {
  CheckErrorsOff quiet;
  try {
    if (FileExists(index_file)) {
      // An index another program has open is never rebuilt under it, only opened.
      if (SemaphoreHeldElsewhere(SemaphoreFileName())) policy = ciNotFound;
      error_state.ErrorCode = 0;
    } else {
      policy = ciAlways;
    }
    if (policy == ciVerifyHeader) {
      std::vector<std::string> tags;
      ListTags(tags, index_file);
      policy = SameLinesIgnoringCase(tags, PairedIndexList(IndexList)) ? ciNotFound : ciAlways;
    }
    if (policy == ciNotFound && !SetIndexTo(index_file) && IndexUnusable(error_state.ErrorCode)) {
      policy = ciAlways;
      error_state.ErrorCode = 0;
    }
  } catch (const ESorvelError&) {
    // Raised as well as recorded, so ErrorCode tells what failed.
    policy = IndexUnusable(error_state.ErrorCode) ? ciAlways : ciNotFound;
    if (policy == ciAlways) error_state.ErrorCode = 0;
  }
  return policy;
}

void TSvFileDataSet::BuildIndex(const std::string& index_file) {
  const std::vector<TagDefinition> definitions = TagDefinitionsFromIndexList(IndexList);
  bool can_make = true;
  if (OnBeforeMakeIndex) OnBeforeMakeIndex(index_file, can_make);
  Workarea* area = CurrentWorkarea();
  if (!can_make) {
    if (area) SetProductionIndexFlag(area->dbf, false);
    return;
  }
  bool made;
  {
    std::unique_ptr<ProgressWhileBuilding> progress;
    if (ShowProgress) progress = std::make_unique<ProgressWhileBuilding>(index_file);
    made = MakeIndex(definitions, index_file);
  }
  if (OnAfterMakeIndex) OnAfterMakeIndex(index_file);
  if (made && error_state.ErrorCode == 0) SetIndexTo(index_file);
}

bool TSvFileDataSet::Seek(const char* tag, const std::string& key, bool exact) {
  if (!UsesLiveTable() || !SelectArea(tag)) return false;
  // A pending edit is posted first: the search moves the table under it.
  CheckBrowseMode();
  const bool exact_before = index_search.ExactFind;
  index_search.ExactFind = exact;
  try {
    sorvel::Find(key.substr(0, kFindKeyLimit));
  } catch (...) {
    index_search.ExactFind = exact_before;
    throw;
  }
  index_search.ExactFind = exact_before;
  const bool found = index_search.IndexFound;
  SyncAfterSeek();
  return found;
}

bool TSvFileDataSet::Find(const std::string& key) {
  return Seek("Find", key, index_search.ExactFind);
}

bool TSvFileDataSet::FindExact(const std::string& key) { return Seek("FindExact", key, true); }

bool TSvFileDataSet::Locate(const std::string& key_fields, const std::vector<Variant>& key_values,
                            TLocateOptions options) {
  if (!UsesLiveTable() || !Active()) return TSvCDataSet::Locate(key_fields, key_values, options);
  if (!SelectArea("Locate")) return false;
  if (!IndexIsOpen()) return TSvCDataSet::Locate(key_fields, key_values, options);
  const std::string key =
      key_values.empty() ? std::string() : VariantText(key_values.front()).substr(0, kLocateTextLimit);
  SetFound((options & loPartialKey) != 0 ? Find(key) : FindExact(key));
  return Found();
}

bool TSvFileDataSet::IsSequenced() {
  // Closed or not live there is no workarea to ask.
  if (!UsesLiveTable() || AreaNo == 0) return TSvCDataSet::IsSequenced();
  if (!SelectArea("IsSequenced")) return false;
  return !Filtered() && !IndexIsOpen();
}

}  // namespace sorvel
