// saved_columns: the older stored form of the columns, a list of "key=value" strings. It is read
// for forms written by earlier versions and always written as an empty list.
//   cvColumn=N            starts column N (columns up to N are added)
//   cvColorStr=clRed      colour, cvWidthStr=80 width, cvFontStr=Arial,clRed,266 font
//   cvAlignmentStr=taCenter, cvReadOnlyStr=TRUE, cvFieldNameStr=TITLE
//   cvTitleColorStr, cvTitleCaptionStr, cvTitleAlignmentStr, cvTitleFontStr for the title
// A font is a name, a colour identifier and a number whose low byte is the size in points and
// whose bits 8 to 11 add bold, italic, underline and strike-out.
#include <strings.h>

#include <array>
#include <charconv>

#include "components/sv_grid.h"
#include "platform/data/DatabaseError.h"

namespace sorvel {

namespace {

// What a stored line sets. kColumn stands apart: it moves on to another column, while the other
// keys each change one property of the column current at that point.
enum class SavedKey {
  kColumn,
  kColor,
  kWidth,
  kFont,
  kAlignment,
  kReadOnly,
  kTitleColor,
  kTitleCaption,
  kTitleAlignment,
  kTitleFont,
  kFieldName,
};

// One spelling and its key. Lines are matched by prefix and with regard to case, so no name may be
// the beginning of another.
struct SavedKeyName {
  const char* name;
  SavedKey key;
};

// In the order they are tested; the last one found decides.
constexpr std::array<SavedKeyName, 11> kSavedKeys = {{
    {"cvColumn", SavedKey::kColumn},
    {"cvColorStr", SavedKey::kColor},
    {"cvWidthStr", SavedKey::kWidth},
    {"cvFontStr", SavedKey::kFont},
    {"cvAlignmentStr", SavedKey::kAlignment},
    {"cvReadOnlyStr", SavedKey::kReadOnly},
    {"cvTitleColorStr", SavedKey::kTitleColor},
    {"cvTitleCaptionStr", SavedKey::kTitleCaption},
    {"cvTitleAlignmentStr", SavedKey::kTitleAlignment},
    {"cvTitleFontStr", SavedKey::kTitleFont},
    {"cvFieldNameStr", SavedKey::kFieldName},
}};

constexpr int kFontSizeMask = 0xFF;
constexpr std::array<std::pair<int, TFontStyle>, 4> kFontStyleBits = {{
    {0x100, fsBold},
    {0x200, fsItalic},
    {0x400, fsUnderline},
    {0x800, fsStrikeOut},
}};

// Blank text returns early because substr from npos would throw. Once first is found, last is
// certain to exist.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// from_chars skips no leading blanks, hence the trimming, and may stop early, hence the test
// against end. " 80 " gives 80 and "-5" gives -5, but "80px", blank text and a number too large
// for int go to ConvertError, which gets the text untrimmed.
int IntegerOf(const std::string& text) {
  const std::string trimmed = Trimmed(text);
  int value = 0;
  const char* begin = trimmed.data();
  const char* end = begin + trimmed.size();
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (trimmed.empty() || error != std::errc() || stop != end) {
    ConvertError(kTextInvalidInteger, text);
  }
  return value;
}

// No return follows ConvertError, so this relies on it to raise for text that is no colour.
TColor ColorOf(const std::string& text) {
  if (std::optional<TColor> color = StringToColor(Trimmed(text))) return *color;
  ConvertError(kTextInvalidInteger, text);
}

// Case does not matter. An unknown or empty name falls back to left alignment instead of raising
// as a bad colour does.
TAlignment AlignmentOf(const std::string& text) {
  const std::string name = Trimmed(text);
  for (auto [spelled, alignment] : {std::pair{"taLeftJustify", taLeftJustify},
                                    std::pair{"taRightJustify", taRightJustify},
                                    std::pair{"taCenter", taCenter}}) {
    if (strcasecmp(name.c_str(), spelled) == 0) return alignment;
  }
  return taLeftJustify;
}

// Without a comma the font stays untouched; with one comma the name alone is set. The parts are
// applied from left to right, so a bad number raises after the name and colour have already
// changed.
void ReadFont(TFont& font, const std::string& text) {
  const size_t first_comma = text.find(',');
  if (first_comma == std::string::npos) return;
  const size_t second_comma = text.find(',', first_comma + 1);
  font.SetName(text.substr(0, first_comma));
  if (second_comma == std::string::npos) return;
  const std::string color = Trimmed(text.substr(first_comma + 1, second_comma - first_comma - 1));
  // An unknown identifier leaves the font's colour as it is, where ColorOf would raise.
  if (std::optional<TColor> known = IdentToColor(color)) font.SetColor(*known);
  // For "Arial,clRed,266" the number is 0x10A: the low byte gives 10 points and bit 0x100 gives
  // bold.
  const int packed = IntegerOf(text.substr(second_comma + 1));
  font.SetSize(packed & kFontSizeMask);
  TFontStyles style;
  for (auto [bit, flag] : kFontStyleBits) {
    if (packed & bit) style.Include(flag);
  }
  // Replaces the whole set, so a style the font had before is lost unless its bit is present.
  font.SetStyle(style);
}

}  // namespace

void TCustomSvGrid::ReadSavedColumns(const std::vector<std::string>& strings) {
  if (columns_.Count() == 1) {
    TSvColumn& only = columns_[0];
    // A lone column without field, field name or caption counts as blank and makes way for the
    // stored ones. Other existing columns stay.
    if (!only.Field() && only.FieldName().empty() && only.Title().Caption().empty()) {
      columns_.Delete(0);
    }
  }
  ColumnsUpdate update(columns_);
  TSvColumn* current = nullptr;
  // Starts at 0 whatever columns exist already, so N numbers the stored columns, not positions in
  // columns_.
  int made = 0;
  for (const std::string& line : strings) {
    std::string value = Trimmed(line);
    // A line that matches no name keeps this key and is therefore read as a bare column number;
    // text that is no number raises.
    SavedKey key = SavedKey::kColumn;
    for (const SavedKeyName& saved : kSavedKeys) {
      const size_t length = std::char_traits<char>::length(saved.name);
      if (value.compare(0, length, saved.name) != 0) continue;
      // Drops the name and the one character after it: "cvWidthStr=80" loses eleven characters and
      // leaves "80".
      value.erase(0, std::min(value.size(), length + 1));
      key = saved.key;
    }
    if (key == SavedKey::kColumn) {
      const int index = IntegerOf(value);
      // Gaps are filled with untouched columns. After cvColumn=0, made is 1; cvColumn=2 then adds
      // two columns, and the settings that follow go to the second of them.
      while (made <= index) {
        current = &columns_.Add();
        ++made;
      }
      made = index + 1;
      continue;
    }
    // Settings ahead of the first column line have no column to go to and are skipped.
    if (!current) continue;
    switch (key) {
      case SavedKey::kColor: current->SetColor(ColorOf(value)); break;
      case SavedKey::kWidth: current->SetWidth(IntegerOf(value)); break;
      case SavedKey::kFont: ReadFont(current->Font(), value); break;
      case SavedKey::kAlignment: current->SetAlignment(AlignmentOf(value)); break;
      case SavedKey::kReadOnly:
        // Anything but TRUE, in upper or lower case, makes the column writable.
        current->SetReadOnly(strcasecmp(Trimmed(value).c_str(), "TRUE") == 0);
        break;
      case SavedKey::kTitleColor: current->Title().SetColor(ColorOf(value)); break;
      case SavedKey::kTitleCaption: current->Title().SetCaption(value); break;
      case SavedKey::kTitleAlignment: current->Title().SetAlignment(AlignmentOf(value)); break;
      case SavedKey::kTitleFont: ReadFont(current->Title().Font(), value); break;
      case SavedKey::kFieldName: current->SetFieldName(value); break;
      case SavedKey::kColumn: break;
    }
  }
}

}  // namespace sorvel
