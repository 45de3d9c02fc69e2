// BlobField: data of any length that travel through a stream the dataset makes for the field
// (TDataSet::CreateBlobStream), not through the record buffer. TMemoField holds text.
#pragma once

#include "platform/data/Field.h"

namespace sorvel {

class TBlobField : public TField {
 public:
  explicit TBlobField(TFieldType type = ftBlob) : TField(type, 0) {}
  bool IsBlob() const override { return true; }
  void SetAsString(const std::string& value) override;  // replaces the whole content

 protected:
  std::string GetAsString() const override;
  Variant GetAsVariant() const override { return Variant(GetAsString()); }
  void GetText(std::string& text, bool display_text) const override;
  void CheckSize(int size) const override;  // any size from 0
  const char* Marker() const { return DataType() == ftMemo ? "MEMO" : "BLOB"; }
};

class TMemoField : public TBlobField {
 public:
  TMemoField() : TBlobField(ftMemo) {}
};

}  // namespace sorvel
