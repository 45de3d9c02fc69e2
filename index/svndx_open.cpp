// svndx_open: opening and closing the index of a workarea, and listing the tags of a file.
#include <cstring>

#include "engine/SvUtils.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"
#include "index/index_state.h"
#include "index/mdx_write.h"

namespace sorvel {
namespace {

constexpr const char* kOpenTag = " [OpenIndex/Set_Index_To]";
constexpr const char* kIndexExtension = "MDX";

// `case_of` is the name whose case a new extension follows: the table file's for its production
// index.
std::string WithIndexExtension(const std::string& name, const std::string& case_of) {
  // A name that already carries an extension is returned as it stands, whether or not such a file
  // exists.
  if (!SplitFileName(name).extension.empty()) return name;
  const std::string usual = ForceExtension(name, ExtensionInCaseOf(case_of, kIndexExtension));
  if (FileExists(usual)) return usual;
  // Files from other systems often carry the extension in capitals beside a lower-case table.
  for (const char* extension : {"MDX", "mdx"}) {
    const std::string other = ForceExtension(name, extension);
    if (FileExists(other)) return other;
  }
  // With no file found, the usual spelling goes back, so a caller's report names the file that was
  // expected.
  return usual;
}

// A name with a slash is taken as given. A bare one is put beside the table: "b.mdx" for the table
// "/data/t.dbf" becomes "/data/b.mdx".
std::string InTableDirectory(const Workarea& area, const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  return SplitFileName(area.dbf.file_name).directory + name;
}

// The table's extension has to come off first, since WithIndexExtension leaves a name with an
// extension alone and would return the table file itself.
std::string ProductionIndexName(const Workarea& area) {
  return WithIndexExtension(RemoveExtension(area.dbf.file_name), area.dbf.file_name);
}

uint8_t IndexOpenMode(const Workarea& area) {
  if (dbf4_settings.open_mode_override) return *dbf4_settings.open_mode_override;
  return area.exclusive ? kAccessReadWrite : kAccessReadWrite | kShareDenyNone;
}

// Without an override the answer is always yes. With one, a read-only mode logs in only if
// ReadersUseFile is set, and any mode must also share with kShareDenyNone.
bool LogsIntoSemaphore() {
  if (!dbf4_settings.open_mode_override) return true;
  const uint8_t mode = *dbf4_settings.open_mode_override;
  if ((mode & kAccessMask) == kAccessRead && !semaphore_settings.ReadersUseFile) return false;
  return (mode & kShareMask) == kShareDenyNone;
}

void WriteTextField(uint8_t* anchor, size_t offset, const std::string& text) {
  // The whole field is zeroed first, so a shorter text leaves no tail of the longer one it
  // replaces. Text beyond kExpressionLimit is cut off.
  std::memset(anchor + offset, 0, mdx::kExpressionSize);
  std::memcpy(anchor + offset, text.data(), std::min(text.size(), mdx::kExpressionLimit));
}

// Compiles a tag's expressions. 0 or 222.
uint16_t CompileTag(IndexState& state, int number, OpenTag& tag) {
  // Tag numbers count from 1, while the tags and anchors of the file are indexed from 0.
  const mdx::TagHeader& header = *state.file.tags[number - 1];
  uint8_t* anchor = state.file.anchors[number - 1].data();
  CheckErrorsOff quiet;  // a text that does not compile is reported as a damaged index
  tag.expression = NormaliseExpression(header.expression);
  if (tag.expression.empty()) return code::kCorruptedIndex;
  tag.key = KeyExpression::Compile(tag.expression);
  if (!tag.key) return code::kCorruptedIndex;
  WriteTextField(anchor, mdx::kAnchorExpression, tag.expression);
  if (!header.for_condition.empty()) {
    tag.for_condition = NormaliseExpression(header.for_condition);
    tag.condition = KeyExpression::Compile(tag.for_condition);
    // The condition must be logical, because SatisfiesFor evaluates it with EvaluateLogical.
    if (!tag.condition || tag.condition->type() != 'L') return code::kCorruptedIndex;
    WriteTextField(anchor, mdx::kAnchorForCondition, tag.for_condition);
  }
  // The key comes from the expression's type; it must fit the keys stored in the tree.
  const char type = tag.key->type();
  // The two numeric types count as one: a kFloatKeyType expression fits a tree stored as
  // kNumKeyType. Any other type must equal the stored one exactly.
  const bool numeric = type == kNumKeyType || type == kFloatKeyType;
  const bool stored_numeric = header.key_type == kNumKeyType || header.key_type == kFloatKeyType;
  if (!IsKeyType(type) || numeric != stored_numeric ||
      (!numeric && type != header.key_type)) {
    return code::kCorruptedIndex;
  }
  return 0;
}

// The tags go before the file, because their orders were built on state.file and its headers. The
// semaphore is not logged out here; CloseIndex does that.
void ReleaseIndex(IndexState& state) {
  state.held_keys.clear();
  state.tags.clear();
  state.file = mdx::IndexFile{};
  state.open = false;
  state.controlling = 0;
  state.natural_order = false;
}

// A changed anchor is written back at close, under a lock on byte 0 while the file is shared.
void CloseTag(Workarea& area, IndexState& state, OpenTag& tag) {
  if (!tag.anchor_changed) return;
  const bool shared = !area.exclusive;
  if (shared) {
    // Without the lock nothing is written: the anchor stays marked as changed, and the caller goes
    // on to the next tag.
    if (const uint16_t failure = state.file.file.Lock(0, 1, true)) {
      SetError(failure, "Could not lock index for writing anchor node " + tag.label);
      return;
    }
  }
  const mdx::TagHeader& header = tag.header();
  const uint16_t failure = mdx::WriteIndexBlock(state.file, header.header_page,
                                                state.file.anchors[header.number - 1].data(), mdx::kAnchorSize);
  tag.anchor_changed = false;
  if (shared) {
    if (const uint16_t unlock = state.file.file.Unlock(0, 1)) {
      SetError(unlock, "Could not unlock index after writing anchor node " + tag.label);
    }
  }
  // A write failure is reported only after the unlock, so a report that raises cannot leave byte 0
  // locked.
  if (failure) SetErrorOrRaise(failure, "Error writing index file:  " + tag.label + " [WriteAnchor]");
}

}  // namespace

IndexState::~IndexState() = default;

std::string IndexFileNameFor(const Workarea& area, const std::string& name) {
  const std::string file_name = TrimBlanksAndControls(name);
  // An empty name, or one of blanks only, means the production index of the table. Otherwise the
  // extension follows the case of the given name, not the table's.
  return file_name.empty() ? ProductionIndexName(area) : WithIndexExtension(InTableDirectory(area, file_name), file_name);
}

Workarea* TableInUse(const char* operation) {
  EnsureStarted();
  Workarea* area = CurrentWorkarea();
  if (!area) {
    SetError(code::kNoDatabase, std::string("No database in use [") + operation + "]  WorkArea = " +
                                    std::to_string(CurrentAreaNumber()));
  }
  return area;
}

// Creates the state on first use. The cast holds only as long as nothing but an IndexState is ever
// stored in area.index_state.
IndexState& IndexStateOf(Workarea& area) {
  if (!area.index_state) area.index_state = std::make_unique<IndexState>();
  return static_cast<IndexState&>(*area.index_state);
}

// Never creates a state, unlike IndexStateOf. The state object outlives a close, so its open flag
// decides, not its presence.
IndexState* OpenIndexState() {
  Workarea* area = CurrentWorkarea();
  if (!area || !area->index_state) return nullptr;
  auto& state = static_cast<IndexState&>(*area->index_state);
  return state.open ? &state : nullptr;
}

bool IndexIsOpen() { return OpenIndexState() != nullptr; }

int TagCount() {
  IndexState* state = OpenIndexState();
  return state ? static_cast<int>(state->tags.size()) : 0;
}

bool SetIndexTo(const std::string& name) {
  Workarea* area = TableInUse("SetIndexTo");
  if (!area) return false;
  const std::string file_name = IndexFileNameFor(*area, name);
  // The old index is closed before the new file is looked for, so a missing file leaves the
  // workarea with no index open. The name is worked out beforehand and does not depend on the old
  // index.
  CloseIndex();
  if (!FileExists(file_name)) {
    SetError(code::kFileNotFound, "SetIndexTo(" + file_name + ")");
    return false;
  }
  // Closing clears the error state; the failure that made the open fail must survive it.
  auto close_keeping_failure = [] {
    const ErrorState failure = error_state;
    CloseIndex();
    error_state.ErrorCode = failure.ErrorCode;
    error_state.ErrorMessage = failure.ErrorMessage;
    error_state.PendingErrorCode = failure.PendingErrorCode;
  };
  try {
    // The login comes before the open, and an open that fails is undone through CloseIndex, which
    // logs out again.
    if (LogsIntoSemaphore()) {
      HandleSemafore(SemaphoreOp::kLogin);
      if (error_state.ErrorCode != 0) return false;
    }
    if (!OpenIndex(file_name)) {
      close_keeping_failure();
      return false;
    }
  } catch (const ESorvelError&) {
    close_keeping_failure();  // logged out again before the report travels on
    throw;
  }
  return true;
}

// Reads the file, compiles every tag, then positions the table and fills the current keys. Each
// failure after the read releases the whole state, so no half-open index remains. It does not log
// into the semaphore; SetIndexTo does that first.
bool OpenIndex(const std::string& full_name) {
  Workarea* area = TableInUse("OpenIndex");
  if (!area) return false;
  IndexState& state = IndexStateOf(*area);
  const std::string unable = "Unable to open index: " + full_name + kOpenTag;
  mdx::Fault fault;
  uint16_t failure = 0;
  {
    ReadProtection protection;
    state.semaphore.LockBriefRead();
    failure = mdx::OpenIndexFile(full_name, IndexOpenMode(*area), state.file, fault);
  }
  if (failure != 0) {
    ReleaseIndex(state);
    // A fault that names a tag is reported as a bad expression or damaged index, any other as a
    // file that cannot be opened.
    if (fault.tag != 0) {
      SetErrorOrRaise(failure, "Invalid dBASE key expression or corrupted index file " + full_name + kOpenTag);
    } else {
      SetErrorOrRaise(failure, unable);
    }
    return false;
  }
  if (area->exclusive) mdx::MapForExclusiveUse(state.file);
  // The lambda holds a reference to the semaphore in the same state. That state stays at one
  // address on the heap, and ReleaseIndex drops the lambda together with the file.
  state.file.protect_reads = [&semaphore = state.semaphore] { return semaphore.ProtectReads(); };
  for (size_t n = 1; n <= state.file.tags.size(); ++n) {
    auto tag = std::make_unique<OpenTag>();
    const mdx::TagHeader& header = *state.file.tags[n - 1];
    tag->order = std::make_unique<mdx::TagOrder>(state.file, header);
    tag->label = full_name + " [tag: " + header.name + "]";
    tag->order->cursor.label = tag->label;
    tag->order->cursor.area = CurrentAreaNumber();
    if (CompileTag(state, static_cast<int>(n), *tag) != 0) {
      ReleaseIndex(state);
      SetErrorOrRaise(code::kCorruptedIndex,
                      "Invalid dBASE key expression or corrupted index file " + full_name + kOpenTag);
      return false;
    }
    state.tags.push_back(std::move(tag));
  }
  // This must be set before PositionOnFirstVisible below, which reaches the index through
  // OpenIndexState and would get null from a state not marked open.
  state.open = true;
  state.keys_through = HeaderRecordCount(area->dbf);
  // The first tag takes control. A file without tags gets controlling 0 and natural order, so
  // steps go by record number.
  state.controlling = state.tags.empty() ? 0 : 1;
  state.natural_order = state.tags.empty();

  const uint32_t records = RecCount();
  if (records == 0) {
    for (auto& tag : state.tags) {
      // An empty table stands at both ends in every tag, with a blank key: spaces for a character
      // tag, zero bytes for the others.
      tag->order->bof = tag->order->eof = true;
      std::memset(tag->order->current_key.data(), tag->header().key_type == kCharKeyType ? ' ' : 0,
                  tag->header().key_length);
    }
  } else if (!state.tags.empty() && !PositionOnFirstVisible(*area)) {
    ReleaseIndex(state);
    return false;  // the tree could not be read; its report stands
  }
  // A character tag's expression must give texts of the stored key length.
  for (auto& tag : state.tags) {
    if (tag->header().key_type != kCharKeyType) continue;
    // For example, a key joined from fields of 12 and 8 characters gives 20 and passes only if the
    // header also stores 20.
    if (BlankRecordTextLength(*tag->key) != tag->header().key_length) {
      ReleaseIndex(state);
      SetErrorOrRaise(code::kInvalidSize, "Incorrect key length: Must be 1 to 100. " + full_name + kOpenTag);
      return false;
    }
  }
  if (records != 0) {
    for (auto& tag : state.tags) {
      // Positioning took the key of the controlling tag only, so every tag gets its own here. If
      // no record is visible, the table stands at count + 1, such as 6 of 5, and no key is made.
      if (area->dbf.current_record >= 1 && area->dbf.current_record <= records) {
        MakeRecordKey(*area, *tag, tag->order->current_key.data());
        tag->order->current_record = area->dbf.current_record;
      }
    }
  }
  return true;
}

void CloseIndex() {
  Workarea* area = CurrentWorkarea();
  if (!area || !area->index_state) return;
  IndexState& state = IndexStateOf(*area);
  state.natural_order = false;
  {
    CheckErrorsOff quiet;
    error_state.ErrorCode = 0;
    // Held keys are written first, so that an anchor changed by them is still picked up by
    // CloseTag. Both steps need the file open.
    WriteHeldKeys(*area, state);
    for (auto& tag : state.tags) CloseTag(*area, state, *tag);
    // After a failed open the file has already been released, and CloseIndex then has little left
    // to do but log out.
    if (state.file.file.IsOpen()) {
      if (const uint16_t failure = state.file.file.Close()) {
        SetError(failure, "Error closing index file:  " + state.file.name);
      }
    }
  }
  // Released only after the close, whose error message still needs state.file.name.
  ReleaseIndex(state);
  HandleSemafore(SemaphoreOp::kLogout);
}

// Counts from 1; a number out of range, or no open index, gives an empty string.
std::string TagName(int n) {
  IndexState* state = OpenIndexState();
  if (!state || n < 1 || n > static_cast<int>(state->tags.size())) return "";
  return state->tags[n - 1]->header().name;
}

// The name is worked out from the table alone: the index need be neither open nor present on disk.
std::string ProductionIndexFileName() {
  Workarea* area = CurrentWorkarea();
  return area ? ProductionIndexName(*area) : "";
}

namespace {

// Without a selected workarea, a bare name stays relative to the current directory.
std::string IndexFileBeside(const std::string& file_name) {
  std::string name = file_name;
  if (Workarea* area = CurrentWorkarea()) name = InTableDirectory(*area, name);
  return WithIndexExtension(name, name);
}

// The two lines ListTags gives for a tag.
void AddTagLines(const mdx::TagHeader& tag, std::vector<std::string>& list) {
  const std::string tag_name = TrimBlanksAndControls(tag.name);
  const std::string expression = TrimBlanksAndControls(tag.expression);
  // A tag lacking a name or an expression adds neither line, so the list stays in pairs.
  if (tag_name.empty() || expression.empty()) return;
  // A descending, non-unique tag NAME on UPPER(NAME) gives "NAME,T,F,UPPER(NAME)".
  list.push_back(tag_name + (tag.descending ? ",T," : ",F,") + (tag.unique ? "T," : "F,") + expression);
  // The second line is added even without a condition, as an empty string, so callers can read the
  // list two by two.
  list.push_back(tag.has_for ? TrimBlanksAndControls(tag.for_condition) : "");
}

}  // namespace

void ListTags(std::vector<std::string>& list, const std::string& file_name) {
  list.clear();
  const std::string name = IndexFileBeside(file_name);
  // A missing file is no error here: the list is simply left empty.
  if (!FileExists(name)) return;
  mdx::IndexFile index;
  mdx::Fault fault;
  // The file is opened apart from the workarea's own index, read-only and shared, so the current
  // order and position are not touched.
  if (const uint16_t failure = mdx::OpenIndexFile(name, kAccessRead | kShareDenyNone, index, fault)) {
    SetError(failure, "Unable to open index: " + name + " [ListTags]");
    return;
  }
  for (const auto& tag : index.tags) AddTagLines(*tag, list);
}

void ListTagDefinitions(std::vector<std::string>& list, const std::string& file_name) {
  list.clear();
  const std::string name = IndexFileBeside(file_name);
  if (!FileExists(name)) return;
  std::vector<mdx::TagHeader> tags;
  mdx::Fault fault;
  // Fills plain headers instead of an IndexFile, and a failure is reported with the reason found
  // in the fault.
  if (const uint16_t failure = mdx::ReadTagDefinitions(name, tags, fault)) {
    SetError(failure, "Unable to read the tags of " + name + ": " + fault.reason + " [ListTagDefinitions]");
    return;
  }
  for (const mdx::TagHeader& tag : tags) AddTagLines(tag, list);
}

}  // namespace sorvel
