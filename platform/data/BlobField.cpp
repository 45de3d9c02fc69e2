// BlobField: the content read and written whole through the dataset's blob stream.
#include "platform/data/BlobField.h"

#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/TextConversions.h"

namespace sorvel {

void TBlobField::CheckSize(int size) const {
  if (size < 0) DatabaseError(kTextInvalidFieldSize);
}

std::string TBlobField::GetAsString() const {
  if (!DataSet()) return {};
  auto stream = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  return stream ? stream->ReadAll() : std::string();
}

void TBlobField::SetAsString(const std::string& value) {
  if (!DataSet()) DatabaseError(kTextDataSetClosed);
  auto stream = DataSet()->CreateBlobStream(this, bmWrite);
  if (!stream) DatabaseError(kTextNoBlobStream, DisplayName());
  stream->WriteString(value);
}

// Shown as a marker, in capitals when there is content: "(MEMO)", "(memo)".
void TBlobField::GetText(std::string& text, bool display_text) const {
  if (!display_text && DataType() == ftMemo) {
    text = GetAsString();
    return;
  }
  const std::string marker = Marker();
  text = "(" + (IsNull() ? std::string(marker == "MEMO" ? "memo" : "blob") : marker) + ")";
}

}  // namespace sorvel
