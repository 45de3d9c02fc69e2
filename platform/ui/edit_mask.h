// edit_mask: the class library's edit masks ("99/99/9999;1; ") for Qt's line editor. A mask is
// three fields separated by ";": the picture, whether literal characters are kept in the value
// ("1") or dropped ("0"), and the character shown in unfilled positions (default "_").
// In the picture 0 is a required and 9 an optional digit, # a digit or sign, L/l a letter, A/a a
// letter or digit, C/c any character (capital: required), > and < switch to upper and lower case,
// <> ends that, \ makes the next character literal, and / and : stand for the date and time
// separators.
#pragma once

#include <QString>
#include <string>

namespace sorvel {

// The platform's separators that "/" and ":" stand for in a mask.
struct MaskSettings {
  char DateSeparator = '/';
  char TimeSeparator = ':';
};

inline MaskSettings mask_settings;

struct EditMask {
  std::string picture;        // the first field, as written
  bool save_literals = true;
  char blank = '_';

  bool Empty() const { return picture.empty(); }
  // The same mask as a QLineEdit input mask ("" for none).
  QString ToInputMask() const;
  // The field value of what the editor shows: literals dropped unless they are kept.
  std::string ValueOf(const std::string& displayed) const;
};

EditMask ParseEditMask(const std::string& mask);

}  // namespace sorvel
