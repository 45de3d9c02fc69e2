// sv_blob_stream: the memo stream of a file dataset.
#include "components/sv_blob_stream.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "components/usvfds.h"
#include "engine/svcommon.h"
#include "memo/Memo.h"
#include "platform/data/Field.h"
#include "platform/ui/application.h"

namespace sorvel {

TSvBlobStream::TSvBlobStream(TField* field, TBlobStreamMode mode, bool table_is_oem)
    : field_(field), dataset_(dynamic_cast<TSvFileDataSet*>(field ? field->DataSet() : nullptr)) {
  if (!dataset_) throw std::invalid_argument("A memo stream needs a field of a file dataset");
  dataset_->DirectOpenClose(true);
  if (!dataset_->SelectArea("CreateBlobStream") || field_->FieldNo() < 1) return;
  const int32_t block = BufferBlock();
  if (mode == bmRead) {
    CreateBlobDescriptor(table_is_oem, block, kBlobRead);
    started_ = error_state.ErrorCode == 0;
  } else {
    error_state.ErrorCode = 0;
    const int32_t written_at = CreateBlobDescriptor(table_is_oem, block, kBlobWrite);
    // A memo that could not be started leaves the record's memo as it was.
    if (written_at == 0) return;
    started_ = true;
    SetBufferBlock(written_at);
  }
  mode_ = mode;
}

TSvBlobStream::~TSvBlobStream() {
  try {
    if (dataset_->SelectArea("DestroyBlobStream") && started_) {
      if (mode_ == bmWrite) {
        int32_t block = BufferBlock();
        if (!modified_ && block != 0) {
          block = 0;  // nothing written: the record has no memo any more
          modified_ = true;
        }
        const TDataSetState state = dataset_->State();
        // Entering the edit state reads the record again, so the block is put back after it.
        if (state != dsEdit && state != dsInsert && state != dsSetKey) dataset_->Edit();
        SetBufferBlock(block);
        dataset_->BufferToTyped(dataset_->ActiveBuffer());
      }
      DestroyBlobDescriptor();
    }
    if (modified_) {
      try {
        dataset_->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field_));
      } catch (const std::exception&) {
        Application.HandleException(nullptr);
      }
    }
    dataset_->DirectOpenClose(false);
  } catch (...) {
    // A destructor cannot pass a failure on; the engine's error state still holds it.
  }
}

int32_t TSvBlobStream::BufferBlock() const {
  int32_t block = 0;
  const uint16_t at = dataset_->FieldOffsets[static_cast<size_t>(field_->FieldNo() - 1)];
  std::memcpy(&block, dataset_->ActiveBuffer() + at, sizeof block);
  return block;
}

void TSvBlobStream::SetBufferBlock(int32_t block) {
  const uint16_t at = dataset_->FieldOffsets[static_cast<size_t>(field_->FieldNo() - 1)];
  std::memcpy(dataset_->ActiveBuffer() + at, &block, sizeof block);
}

int64_t TSvBlobStream::Read(void* buffer, int64_t count) {
  if (!started_ || count <= 0 || !dataset_->SelectArea("ReadBlobStream")) return 0;
  return static_cast<int64_t>(ReadBlobStream(buffer, static_cast<size_t>(count)));
}

int64_t TSvBlobStream::Write(const void* buffer, int64_t count) {
  if (!started_ || count <= 0 || !dataset_->SelectArea("WriteBlobStream")) return 0;
  const size_t written = WriteBlobStream(buffer, static_cast<size_t>(count));
  if (written > 0) modified_ = true;
  return static_cast<int64_t>(written);
}

int64_t TSvBlobStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (!started_ || !dataset_->SelectArea("SeekBlobStream")) return 0;
  return SeekBlobStream(offset, static_cast<int>(origin));
}

}  // namespace sorvel
