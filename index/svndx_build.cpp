// svndx_build: creating an index file for the table in use and building its tags, each in one
// sorted pass over the table file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "dates/TimeDate.h"
#include "engine/SvUtils.h"
#include "engine/file_names.h"
#include "engine/svcommon.h"
#include "expr/SvParser.h"
#include "index/index_state.h"
#include "index/key_sorter.h"
#include "index/mdx_build.h"
#include "index/mdx_write.h"

namespace sorvel {
namespace {

constexpr const char* kAddTag = " [AddIndexTag()]";
constexpr const char* kMakeIndex = " [MakeIndex]";
constexpr uint16_t kExpressionTooLong = 300;
constexpr uint16_t kFileInUse = 225;
constexpr uint16_t kDiskSpace = 227;
constexpr size_t kForMessageLimit = 37;
constexpr size_t kReadBlock = size_t{1} << 20;  // bytes of table records read at once

struct IndexProgress {
  IndexProgressProc procedure = nullptr;
  int count = 0;
};
IndexProgress index_progress;

// Calls the progress procedure at every interval-th item while calls remain, and makes up the
// rest at the end, so that a tag gets `count` calls.
class ProgressCalls {
 public:
  explicit ProgressCalls(uint32_t records) {
    if (!index_progress.procedure || index_progress.count <= 0) return;
    interval_ = std::max<uint32_t>(records / static_cast<uint32_t>(index_progress.count) * 2, 2);
  }
  void RecordPassed(uint32_t n) {
    if (interval_ && n % interval_ == 0) Call();
  }
  void EntryPassed(uint32_t n) {
    if (interval_ && n % interval_ == 0 && made_ < index_progress.count) Call();
  }
  void Complete() {
    while (interval_ && made_ < index_progress.count) Call();
  }

 private:
  void Call() {
    ++made_;
    index_progress.procedure();
  }
  uint32_t interval_ = 0;
  int made_ = 0;
};

struct BuildPlan {
  KeyExpression* key = nullptr;
  KeyExpression* condition = nullptr;
  char key_type = kCharKeyType;
  uint16_t key_length = 0;
  bool descending = false;
  bool unique = false;
};

// Room for the sort records and every level of the tree, against the free space of the drive.
bool EnoughDiskSpace(const mdx::IndexFile& index, const BuildPlan& plan, uint32_t records) {
  const uint64_t max_keys = mdx::MaxKeysFor(mdx::EntryLengthFor(plan.key_length));
  uint64_t levels = 2;
  for (uint64_t left = records / max_keys; left > 0; left /= max_keys) ++levels;
  uint64_t needed = uint64_t{plan.key_length + mdx::kPointerSize} * records;
  uint64_t divisor = 1;
  for (uint64_t level = 1; level <= levels; ++level) {
    divisor = std::min<uint64_t>(divisor * max_keys, uint64_t{1} << 40);
    needed += records / divisor * mdx::kBlockSize + mdx::kBlockSize;
  }
  needed /= 1024;
  const int32_t free = DiskFreeKB(SplitFileName(index.name).directory);
  if (free >= 0 && static_cast<uint64_t>(free) >= needed) return true;
  SetError(kDiskSpace, "Available disk space: " + std::to_string(free) + " KBytes;" + "needed: " +
                           std::to_string(needed) + " KBytes" + kMakeIndex);
  return false;
}

// Sorts the keys of every record that satisfies the condition, reading the table file in large
// blocks, and writes the tree. False when a failure was recorded.
bool BuildTag(Workarea& area, mdx::IndexFile& index, const BuildPlan& plan, uint32_t& root_page,
              bool& for_has_keys) {
  DbfFile& dbf = area.dbf;
  const uint32_t records = RecCount();
  // The pass borrows the record buffer; the current record returns on every path.
  struct RecordBack {
    DbfFile& dbf;
    std::vector<uint8_t> record = dbf.record;
    uint32_t current = dbf.current_record;
    ~RecordBack() {
      dbf.record = record;
      dbf.current_record = current;
    }
  } restore{dbf};
  ProgressCalls progress(records);
  const KeyCompare compare = KeyCompareFor(plan.key_type, plan.descending);
  mdx::KeySorter sorter(plan.key_length, compare, mdx::index_build_settings.memory_budget, records);
  std::array<uint8_t, mdx::kCurrentKeySize> key{};
  for_has_keys = false;

  const size_t length = dbf.record_length;
  const size_t per_block = std::max<size_t>(1, kReadBlock / length);
  std::vector<uint8_t> block(per_block * length);
  for (uint32_t first = 1; first <= records;) {
    const size_t count = std::min<size_t>(per_block, records - first + 1);
    size_t received = 0;
    const uint64_t offset = dbf.header_length + uint64_t{first - 1} * length;
    uint16_t failure = dbf.file.ReadAt(offset, block.data(), count * length, &received);
    if (failure == 0 && received < count * length) failure = code::kUnexpectedEof;
    if (failure) {
      SetError(failure, "File:  " + dbf.file_name + kMakeIndex);
      return false;
    }
    TranslateRecords(TranslateDirection::kRead, dbf.oem_codepage, dbf.read_translation, block.data(),
                     dbf.record_length, count * length);
    if (first == 1 && !EnoughDiskSpace(index, plan, records)) {
      return false;
    }
    for (size_t n = 0; n < count; ++n) {
      const uint32_t record = first + static_cast<uint32_t>(n);
      std::memcpy(dbf.record.data(), block.data() + n * length, length);
      dbf.current_record = record;
      progress.RecordPassed(record);
      if (plan.condition && !plan.condition->EvaluateLogical()) continue;
      for_has_keys = true;
      MakeKey(*plan.key, plan.key_type, plan.key_length, dbf.oem_codepage, key.data());
      if (const uint16_t write = sorter.Add(key.data(), record)) {
        SetError(write, "Sorting keys" + std::string(kMakeIndex));
        return false;
      }
    }
    first += static_cast<uint32_t>(count);
  }
  if (const uint16_t failure = sorter.Finish()) {
    SetError(failure, "Sorting keys" + std::string(kMakeIndex));
    return false;
  }

  mdx::TreeBuilder tree(index, plan.key_length, mdx::EntryLengthFor(plan.key_length),
                        mdx::MaxKeysFor(mdx::EntryLengthFor(plan.key_length)));
  std::array<uint8_t, mdx::kCurrentKeySize> previous{};
  bool any = false;
  uint32_t passed = 0;
  const uint8_t* sorted = nullptr;
  uint32_t record = 0;
  while (sorter.Next(sorted, record)) {
    progress.EntryPassed(++passed);
    // The lowest record number keeps a key of a unique tag.
    if (plan.unique && any && compare(previous.data(), sorted, plan.key_length) == 0) continue;
    std::memcpy(previous.data(), sorted, plan.key_length);
    any = true;
    if (const uint16_t failure = tree.Add(sorted, record)) {
      SetError(failure, "Error writing index file:  " + index.name + kMakeIndex);
      return false;
    }
  }
  if (sorter.failure()) {
    SetError(sorter.failure(), "Sorting keys" + std::string(kMakeIndex));
    return false;
  }
  if (const uint16_t failure = tree.Finish(root_page)) {
    SetError(failure, "Error writing index file:  " + index.name + kMakeIndex);
    return false;
  }
  progress.Complete();
  return true;
}

// The tag table loses every tag whose name begins with `name` and gains `name` at its end.
void RegisterTag(mdx::IndexFile& index, const std::string& name, uint32_t header_page, char key_type) {
  uint8_t* header = index.header.data();
  int count = std::min<int>(header[mdx::kTagCountByte], mdx::kMaxTags);
  for (int tag = 1; tag <= count;) {
    if (mdx::TagNameOf(header, tag).compare(0, name.size(), name) != 0) {
      ++tag;
      continue;
    }
    uint8_t* entry = header + mdx::TagEntryOffset(tag);
    std::memcpy(entry, header + mdx::TagEntryOffset(count), mdx::kTagEntrySize);
    std::memset(header + mdx::TagEntryOffset(count), 0, mdx::kTagEntrySize);
    --count;
  }
  mdx::PutTagEntry(header, count + 1, name, header_page, key_type);
  mdx::SetTagCount(header, count + 1);
  mdx::RebuildNameThreads(header);
  index.header_changed = true;
}

int TagsInFile(const mdx::IndexFile& index) {
  return std::min<int>(index.header[mdx::kTagCountByte], mdx::kMaxTags);
}

bool NameTaken(const mdx::IndexFile& index, const std::string& name) {
  for (int tag = 1; tag <= TagsInFile(index); ++tag) {
    if (mdx::TagNameOf(index.header.data(), tag).compare(0, name.size(), name) == 0) return true;
  }
  return false;
}

// The key type and length of a tag of the key; false, reported, when it cannot be indexed.
bool ShapeKey(KeyExpression& key, BuildPlan& plan) {
  switch (key.type()) {
    case 'C': plan.key_type = kCharKeyType; break;
    case 'N': plan.key_type = kNumKeyType; break;
    case 'D': plan.key_type = kDateKeyType; break;
    default:
      SetError(code::kInternalError, std::string("Wrong parser return type") + kAddTag);
      return false;
  }
  const size_t key_length = plan.key_type == kCharKeyType ? BlankRecordTextLength(key)
                            : plan.key_type == kDateKeyType ? 8 : 12;
  if (key_length < 1 || key_length > kMaxCharKeyLength) {
    SetError(code::kInvalidSize, std::string("Incorrect key length: Must be 1 to 100.") + kAddTag);
    return false;
  }
  plan.key_length = static_cast<uint16_t>(key_length);
  return true;
}

// A definition checked and compiled, ready to be built.
struct PreparedTag {
  std::string name;
  std::string expression;      // as the file stores it
  std::string condition_text;  // likewise; empty for none
  std::unique_ptr<KeyExpression> key;
  std::unique_ptr<KeyExpression> condition;
  BuildPlan plan;
};

// Checks a definition against the table in use (and against the file being built, when there is
// one) and compiles it; false, reported, when it cannot be indexed. Writes nothing.
bool PrepareTag(const TagDefinition& definition, const mdx::IndexFile* index, PreparedTag& out) {
  auto fail = [](uint16_t failure, const std::string& text) {
    SetError(failure, text + kAddTag);
    return false;
  };
  out.name = UpperText(TrimBlanksAndControls(definition.name)).substr(0, mdx::kTagNameLimit);
  if (out.name.empty()) return fail(code::kInvalidParameter, "Tag name missing");
  std::string for_text = TrimRight(definition.for_condition);
  if (!for_text.empty()) {
    if (const uint16_t failure = CheckCondition(for_text)) {
      return fail(failure, ("Invalid FOR expression for " + out.name).substr(0, kForMessageLimit));
    }
  }
  out.expression = NormaliseExpression(TrimRight(definition.key_expression));
  if (definition.key_expression.size() > mdx::kExpressionLimit || out.expression.size() > mdx::kExpressionLimit) {
    return fail(kExpressionTooLong, "Expression length exceeds 100 bytes");
  }
  if (index && TagsInFile(*index) >= mdx::kMaxTags && !NameTaken(*index, out.name)) {
    return fail(code::kInvalidParameter, "No room for another tag: " + out.name);
  }
  out.key = KeyExpression::Compile(out.expression);
  if (!out.key) return false;  // the expression language has reported it
  out.plan.key = out.key.get();
  out.plan.descending = definition.descending;
  out.plan.unique = definition.unique;
  if (!ShapeKey(*out.key, out.plan)) return false;
  out.condition_text = NormaliseExpression(for_text);
  if (!for_text.empty()) {
    out.condition = KeyExpression::Compile(out.condition_text);
    if (!out.condition) return false;
    out.plan.condition = out.condition.get();
  }
  return true;
}

// The header written and everything on disk before the file may take the old one's place.
uint16_t WriteBuiltHeader(IndexState& state) {
  mdx::IndexFile& index = state.file;
  if (index.header_changed) {
    if (const uint16_t failure = index.file.WriteAt(0, index.header.data(), mdx::kHeaderSize)) return failure;
    index.header_changed = false;
  }
  return index.file.Flush();
}

void CloseBuiltFile(IndexState& state) {
  mdx::IndexFile& index = state.file;
  if (index.file.IsOpen()) {
    if (index.header_changed) {
      if (const uint16_t failure = index.file.WriteAt(0, index.header.data(), mdx::kHeaderSize)) {
        SetError(failure, "Error writing index file:  " + index.name + kMakeIndex);
      }
    }
    if (const uint16_t failure = index.file.Close()) SetError(failure, "Error closing index file:  " + index.name);
  }
  state.file = mdx::IndexFile{};
}

// The new file's header, written to `file` (just created, or the failure of creating it).
bool StartIndexFile(Workarea& area, IndexState& state, File file, const std::string& file_name,
                    uint16_t failure) {
  mdx::IndexFile& index = state.file;
  int year = 0, month = 0, day = 0, weekday = 0;
  Today(year, month, day, weekday);
  mdx::InitFileHeader(index.header.data(), UpperText(BaseNameOf(area.dbf.file_name)), {year, month, day});
  mdx::SetPageCounter(index.header.data(), mdx::kHeaderPages);
  index.file = std::move(file);
  if (failure == 0) failure = index.file.WriteAt(0, index.header.data(), mdx::kHeaderSize);
  if (failure) {
    SetError(failure, "Unable to create index: " + file_name + " [CreateMdxHeader]");
    CloseBuiltFile(state);
    return false;
  }
  index.size = mdx::kHeaderSize;
  return true;
}

// The index is built beside the old one under a name of its own and takes the old one's place
// only once complete and on disk, so a full disk or a kill leaves the old index as it was.
class IndexBuildFile {
 public:
  explicit IndexBuildFile(const std::string& file_name) : final_name_(file_name) {
    const FileNameParts parts = SplitFileName(file_name);
    failure_ = file_.CreateUnique(parts.directory.empty() ? "./" : parts.directory,
                                  parts.base + parts.extension + ".", &name_);
    if (failure_ == 0) fchmod(file_.descriptor(), PermissionsFor(file_name));
  }
  ~IndexBuildFile() {
    if (!name_.empty()) ::unlink(name_.c_str());
  }
  IndexBuildFile(const IndexBuildFile&) = delete;
  IndexBuildFile& operator=(const IndexBuildFile&) = delete;

  uint16_t failure() const { return failure_; }
  File TakeFile() { return std::move(file_); }
  // Puts the finished file, closed after its last write, in place of the old one.
  bool Install() {
    if (std::rename(name_.c_str(), final_name_.c_str()) != 0) {
      SetError(CodeFromErrno(errno), "Cannot replace " + final_name_ + kMakeIndex);
      return false;
    }
    name_.clear();
    const FileNameParts parts = SplitFileName(final_name_);
    const int directory = ::open(parts.directory.empty() ? "." : parts.directory.c_str(), O_RDONLY | O_CLOEXEC);
    if (directory >= 0) {
      fsync(directory);
      ::close(directory);
    }
    return true;
  }

 private:
  // The old index's permissions, or what a file created anew would get.
  static mode_t PermissionsFor(const std::string& file_name) {
    struct stat info {};
    if (stat(file_name.c_str(), &info) == 0) return info.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
  }

  std::string final_name_;
  std::string name_;
  File file_;
  uint16_t failure_ = 0;
};

}  // namespace

bool TagDefinitionFromLines(const std::string& tag_line, const std::string& for_line, TagDefinition& out) {
  const size_t comma = tag_line.find(',');
  // The flags stand one and three characters after the comma, the expression from the fifth on.
  if (comma == std::string::npos || comma == 0 || tag_line.size() <= comma + 5) return false;
  out.name = tag_line.substr(0, std::min<size_t>(comma, mdx::kTagNameLimit));
  out.descending = tag_line[comma + 1] == 'T';
  out.unique = tag_line[comma + 3] == 'T';
  out.key_expression = tag_line.substr(comma + 5, mdx::kExpressionLimit);
  out.for_condition = for_line.substr(0, mdx::kExpressionLimit);
  return true;
}

void SetIndexProgress(IndexProgressProc procedure, int count) {
  index_progress.count = std::max(count, 0);
  index_progress.procedure = index_progress.count == 0 ? nullptr : procedure;
}

bool CreateMdxHeader(const std::string& file_name) {
  Workarea* area = TableInUse("CreateMdxHeader");
  if (!area) return false;
  IndexState& state = IndexStateOf(*area);
  WriteHeldKeys(*area, state);
  mdx::IndexFile& index = state.file;
  index = mdx::IndexFile{};
  index.name = file_name;
  const uint8_t mode = area->exclusive ? kAccessReadWrite : kAccessReadWrite | kShareDenyNone;
  if (FileExists(file_name)) {
    size_t received = 0;
    uint16_t failure = index.file.Open(file_name, mode);
    if (failure == 0) failure = index.file.ReadAt(0, index.header.data(), mdx::kHeaderSize, &received);
    if (failure == 0 && received < mdx::kHeaderSize) failure = code::kCorruptedIndex;
    if (failure == 0) failure = index.file.Size(&index.size);
    if (failure) {
      SetError(failure, "Unable to open index: " + file_name + " [CreateMdxHeader]");
      CloseBuiltFile(state);
      return false;
    }
    return true;
  }
  File file;
  const uint16_t failure = file.CreateNew(file_name, mode);
  return StartIndexFile(*area, state, std::move(file), file_name, failure);
}

namespace {

// AddIndexTag; `build_failed` tells a tag whose build or anchor could not be written from a
// definition refused before anything was written.
bool AddTag(const TagDefinition& definition, bool& build_failed) {
  build_failed = false;
  error_state.ErrorCode = 0;
  Workarea* area = TableInUse("AddIndexTag");
  if (!area) return false;
  IndexState& state = IndexStateOf(*area);
  WriteHeldKeys(*area, state);
  mdx::IndexFile& index = state.file;
  if (!index.file.IsOpen()) {
    const std::string name = UpperText(TrimBlanksAndControls(definition.name)).substr(0, mdx::kTagNameLimit);
    SetError(code::kFileNotOpen, "Index not open " + name + kAddTag);
    return false;
  }
  PreparedTag prepared;
  if (!PrepareTag(definition, &index, prepared)) return false;
  const std::string& name = prepared.name;
  const std::string& expression = prepared.expression;
  const std::string& condition_text = prepared.condition_text;
  const BuildPlan& plan = prepared.plan;
  uint32_t root_page = 0;
  bool for_has_keys = false;
  build_failed = true;
  if (!BuildTag(*area, index, plan, root_page, for_has_keys)) return false;

  std::array<uint8_t, mdx::kBlockSize> block{};
  mdx::AnchorFields fields;
  fields.root_page = root_page;
  fields.key_type = plan.key_type;
  fields.key_length = plan.key_length;
  fields.descending = plan.descending;
  fields.unique = plan.unique;
  fields.expression = expression;
  fields.for_condition = condition_text;
  fields.for_has_keys = for_has_keys;
  mdx::InitAnchor(block.data(), fields);
  const uint32_t header_page = static_cast<uint32_t>((index.size + mdx::kPageSize - 1) / mdx::kPageSize);
  if (const uint16_t failure = index.file.WriteAt(mdx::PageOffset(header_page), block.data(), block.size())) {
    SetError(failure, "Error writing index file:  " + index.name + kMakeIndex);
    return false;
  }
  index.size = mdx::PageOffset(header_page) + block.size();
  RegisterTag(index, name, header_page, plan.key_type);
  mdx::SetPageCounter(index.header.data(), header_page + mdx::kPagesPerBlock);
  build_failed = false;
  return true;
}

}  // namespace

bool AddIndexTag(const TagDefinition& definition) {
  bool build_failed = false;
  return AddTag(definition, build_failed);
}

bool TagDefinitionsBuildable(const std::vector<TagDefinition>& definitions) {
  error_state.ErrorCode = 0;
  if (!TableInUse("TagDefinitionsBuildable")) return false;
  for (const TagDefinition& definition : definitions) {
    if (TrimBlanksAndControls(definition.name).empty()) break;
    PreparedTag prepared;
    if (!PrepareTag(definition, nullptr, prepared)) return false;
  }
  return true;
}

bool MakeIndex(const std::vector<TagDefinition>& definitions, const std::string& name) {
  Workarea* area = TableInUse("MakeIndex");
  if (!area) return false;
  const std::string file_name = IndexFileNameFor(*area, name);
  CloseIndex();
  IndexState& state = IndexStateOf(*area);
  if (FileExists(file_name)) {
    // Another program holding the file open would go on using the old one.
    if (!area->exclusive) {
      File probe;
      const uint16_t failure = probe.Open(file_name, kAccessReadWrite | kShareDenyAll);
      if (failure == code::kAccessDenied || failure == code::kSharingViolation) {
        SetError(kFileInUse, area->dbf.file_name + " MakeIndex(" + file_name + ")");
        return false;
      }
      probe.Close();
    }
  }
  IndexBuildFile build(file_name);
  if (!StartIndexFile(*area, state, build.TakeFile(), file_name, build.failure())) return false;
  state.file.name = file_name;
  bool all = true;
  // A refused definition leaves the others; a tag that could not be written leaves the old file.
  bool whole = true;
  uint16_t first_failure = 0;
  std::string first_message;
  try {
    for (const TagDefinition& definition : definitions) {
      if (TrimBlanksAndControls(definition.name).empty()) break;
      bool build_failed = false;
      if (!AddTag(definition, build_failed)) {
        whole = whole && !build_failed;
        if (all) {
          first_failure = error_state.ErrorCode;
          first_message = error_state.ErrorMessage;
        }
        all = false;
      }
    }
  } catch (const ESorvelError&) {
    CloseBuiltFile(state);
    throw;
  }
  if (whole) {
    if (const uint16_t failure = WriteBuiltHeader(state)) {
      whole = all = false;
      first_failure = failure;
      first_message = "Error writing index file:  " + file_name + kMakeIndex;
    }
  }
  CloseBuiltFile(state);
  if (whole && !build.Install()) return false;
  if (!all && error_state.ErrorCode == 0 && first_failure != 0) {
    error_state.ErrorCode = first_failure;
    error_state.ErrorMessage = first_message;
  }
  return all;
}

}  // namespace sorvel
