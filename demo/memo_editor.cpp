// memo_editor: the memo dialog and the memo's write.
#include "demo/memo_editor.h"

#include <QShortcut>

#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

namespace sorvel {
namespace {

// The dialog's layout at its first size; the text grows with the dialog, the buttons keep to its
// lower right corner.
constexpr int kWidth = 480;
constexpr int kHeight = 320;
constexpr int kMargin = 8;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

}  // namespace

TMemoEditor::TMemoEditor(const std::string& caption, const std::string& text) {
  SetCaption(caption);
  SetBorderStyle(bsSizeable);
  Position = poMainFormCenter;
  SetBounds(Left(), Top(), kWidth, kHeight);
  const int buttons_top = kHeight - kMargin - kButtonHeight;

  Memo = new TMemo(this);
  Memo->SetName("Memo");
  Memo->SetBounds(kMargin, kMargin, kWidth - 2 * kMargin, buttons_top - 2 * kMargin);
  Memo->SetAnchors({akLeft, akTop, akRight, akBottom});
  Memo->SetWordWrap(true);
  Memo->SetText(text);

  // Created after the text, so that Tab goes from the text to OK, then Cancel.
  OkButton = new TButton(this);
  OkButton->SetName("OkButton");
  OkButton->SetCaption("OK");
  OkButton->ModalResult = mrOk;
  OkButton->Default = true;
  OkButton->SetBounds(kWidth - 2 * (kMargin + kButtonWidth), buttons_top, kButtonWidth,
                      kButtonHeight);
  OkButton->SetAnchors({akRight, akBottom});

  CancelButton = new TButton(this);
  CancelButton->SetName("CancelButton");
  CancelButton->SetCaption("Cancel");
  CancelButton->ModalResult = mrCancel;
  CancelButton->Cancel = true;
  CancelButton->SetBounds(kWidth - kMargin - kButtonWidth, buttons_top, kButtonWidth,
                          kButtonHeight);
  CancelButton->SetAnchors({akRight, akBottom});

  // Wherever the focus is, Escape cancels and Ctrl+Enter confirms; Enter in the text is a line.
  QObject::connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
                   [this] { ModalResult = mrCancel; });
  QObject::connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this),
                   &QShortcut::activated, this, [this] { ModalResult = mrOk; });
  Memo->Editor()->setFocus(Qt::OtherFocusReason);
}

bool EditMemo(TField& field) {
  TMemoEditor editor(field.DisplayName(), field.AsString());
  // A memo that cannot be changed is only shown.
  const bool writable = field.CanModify() && field.DataSet()->CanModify();
  editor.Memo->SetReadOnly(!writable);
  if (editor.ShowModal() != mrOk || !writable) return false;
  WriteMemo(field, editor.Memo->Text());
  return true;
}

void WriteMemo(TField& field, const std::string& text) {
  TDataSet& dataset = *field.DataSet();
  const bool browsing = dataset.State() == dsBrowse;
  if (browsing) dataset.Edit();
  // Through the blob stream; an empty text leaves the record without a memo.
  field.SetAsString(text);
  if (browsing) dataset.Post();
}

}  // namespace sorvel
