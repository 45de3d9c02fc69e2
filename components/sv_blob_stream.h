// sv_blob_stream: TSvBlobStream, a stream over one memo of a file dataset's current record. The
// record buffer holds only the memo's block number; the text lives in the memo file, which the
// memo layer reads and writes. A write starts a new memo at the end of the memo file; when the
// stream is destroyed the record takes the new block number (nothing written: no memo at all),
// the dataset enters the edit state and the field is reported changed.
#pragma once

#include <cstdint>

#include "platform/data/Stream.h"

namespace sorvel {

class TField;
class TSvFileDataSet;

class TSvBlobStream : public TStream {
 public:
  // `table_is_oem`: the memo layer converts the text between the OEM and the ANSI page.
  TSvBlobStream(TField* field, TBlobStreamMode mode, bool table_is_oem);
  ~TSvBlobStream() override;
  TSvBlobStream(const TSvBlobStream&) = delete;
  TSvBlobStream& operator=(const TSvBlobStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  TField* Field() const { return field_; }
  TSvFileDataSet* DataSet() const { return dataset_; }
  bool Modified() const { return modified_; }
  // bmRead also when the field has no field number, and when the memo could not be started.
  TBlobStreamMode Mode() const { return mode_; }

 private:
  int32_t BufferBlock() const;
  void SetBufferBlock(int32_t block);

  TField* field_;
  TSvFileDataSet* dataset_;
  bool modified_ = false;
  TBlobStreamMode mode_ = bmRead;
  bool started_ = false;  // the memo layer holds a descriptor for this stream
};

}  // namespace sorvel
