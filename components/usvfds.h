// usvfds: the file dataset. TSvFileDataSet opens its table by file name (creating it from
// DbfFields when it is missing), with the share and read-only settings, and makes every record
// write under the engine's locks: a lock that fails asks the write's event whether to try again,
// or without one tells the user "Lock failed [...]" and gives the write up. Memo fields are read
// and written through TSvBlobStream (sv_blob_stream.h). Once the table is open, its production
// index is opened, checked against IndexList or built by the CreateIndex policy, never rebuilding
// one another program has open (usvfds_index.cpp); searches then go through the controlling
// order. TSvDbf is the component forms store.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/usvcds.h"
#include "index/svndx.h"
#include "platform/data/Stream.h"

namespace sorvel {

enum TCreateIndexType : uint8_t { ciNotFound, ciAlways, ciVerifyHeader, ciNever };

using TSvLockFailedEvent = std::function<void(TDataSet& Sender, bool& Retry)>;
using TBeforeMakeIndexEvent = std::function<void(const std::string& IndexFileName, bool& CanMake)>;
using TAfterMakeIndexEvent = std::function<void(const std::string& IndexFileName)>;

// The engine's file modes a read-only table opens with: read access, and compatibility sharing
// when exclusive, else letting others read and write.
inline constexpr uint8_t kReadOnlyExclusiveMode = 0;
inline constexpr uint8_t kReadOnlySharedMode = 64;

class TSvProgress100;

// A program may watch each step of the progress form shown while an index is built.
struct IndexingSettings {
  std::function<void(const TSvProgress100& form)> OnProgressStep;
};
inline IndexingSettings indexing_settings;

// The longest key Find takes, and the longest text a Locate value becomes.
inline constexpr size_t kFindKeyLimit = 100;
inline constexpr size_t kLocateTextLimit = 255;

// The tags an IndexList names, two lines each ("NAME,D,U,key" and the FOR condition or an empty
// line), ended by the definition with an empty name. An unpaired last line is a tag without a FOR
// condition, as a list whose empty last line got lost would mean.
std::vector<TagDefinition> TagDefinitionsFromIndexList(const std::vector<std::string>& list);
// The list in pairs: an unpaired last line gets its empty FOR line.
std::vector<std::string> PairedIndexList(const std::vector<std::string>& list);

// Runs the file dataset module's start-up once: the dataset modules' own, then messages for the
// user go to the platform's message boxes (unless a program chose a service of its own).
void StartFileDatasets();

class TSvFileDataSet : public TSvCDataSet {
 public:
  explicit TSvFileDataSet(bool designing = false) : TSvCDataSet(designing) { StartFileDatasets(); }

  bool CreateIfNotFound = true;
  bool AutoFixRecCount = false;
  bool Exclusive() const { return exclusive_; }
  // Reopens an active dataset so that the new sharing takes effect.
  void SetExclusive(bool exclusive);

  // The index policy's settings, used by the index step.
  TCreateIndexType CreateIndex = ciNotFound;
  // Two lines per tag, as ListTags gives them.
  std::vector<std::string> IndexList;
  TBeforeMakeIndexEvent OnBeforeMakeIndex;
  TAfterMakeIndexEvent OnAfterMakeIndex;

  TSvLockFailedEvent OnALockFailedOnInsert;
  TSvLockFailedEvent OnRLockFailedOnDelete;
  TSvLockFailedEvent OnRLockFailedOnPost;
  TSvLockFailedEvent OnRLockFailedOnRestore;

  // In a designer an exclusive table is not held open: only its structure is read.
  bool UsesLiveTable() override { return !(Designing && exclusive_); }
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;

  // Searches of the controlling order: true when a key matched; the dataset stands on the match,
  // or on the last record when there was none. Find uses the current exact-match setting,
  // FindExact matches whole keys only.
  bool Find(const std::string& key);
  bool FindExact(const std::string& key);
  // With an index order active the values are sought in it (the fields are not looked at): whole
  // keys, or key beginnings with loPartialKey.
  bool Locate(const std::string& key_fields, const std::vector<Variant>& key_values,
              TLocateOptions options = 0) override;
  // Record numbers are positions only in natural order without a filter.
  bool IsSequenced() override;

  // The stored form's Active, applied once the whole component is read.
  void SetStoredActive(bool active);
  void StoredFormLoaded();

 protected:
  bool OpenTable(const std::string& name) override;
  void AppendWithLock() override;
  void DeleteWithLock() override;
  void RestoreWithLock() override;
  void ReplaceWithLock() override;

  // Brings the table's index file up to date once the table is open.
  virtual void IndexStep();

 private:
  friend class TSvBlobStream;
  struct LockedWrite;
  void WriteWithLock(const LockedWrite& write);
  std::string OpenCommand(const std::string& name) const;
  bool Seek(const char* tag, const std::string& key, bool exact);
  TCreateIndexType CheckedPolicy(TCreateIndexType policy, const std::string& index_file);
  void BuildIndex(const std::string& index_file);

  bool exclusive_ = false;
  bool stored_active_ = false;
};

class TSvDbf : public TSvFileDataSet {
 public:
  using TSvFileDataSet::TSvFileDataSet;
};

// Registers TSvDbf and the data access classes beneath it with the stored-form reader, once.
void RegisterSvDbfClasses();

}  // namespace sorvel
