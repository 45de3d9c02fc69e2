// form_text: the text form of a stored form, read into a tree. The format is that of text form
// files:
//   object Form1: TForm1            an object: its name, a colon and its class
//     Left = 195                    a property: a dotted path, "=", a value
//     Font.Name = 'System'
//     Options = [dgEditing, dgTitles]
//     DbfFields.Strings = (
//       'title, C, 20, 0'
//       'year, N, 4, 0')
//     Columns = <
//       item
//         FieldName = 'TITLE'
//       end>
//     OnClick = Button1Click
//     object Button1: TButton ... end    nested objects, after the properties
//   end
// Values: integers (-13, $FF), floats (1.5), strings ('It''s', #13, 'a' + 'b'), identifiers
// (True, clRed, SvDbf0), sets [..], lists (..), collections <..>, binary data {hex}. Texts are
// kept as the file's bytes, the ANSI code page. Every fault is an EFormError naming its line.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sorvel {

class EFormError : public std::runtime_error {
 public:
  EFormError(int line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}
  int Line() const { return line_; }

 private:
  int line_;
};

struct FormProperty;

struct FormItem {
  std::vector<FormProperty> properties;
  int line = 0;
};

struct FormValue {
  enum class Kind { kInteger, kFloat, kString, kIdentifier, kSet, kList, kCollection, kBinary };
  Kind kind = Kind::kInteger;
  int64_t integer = 0;
  double number = 0;
  std::string text;                 // a string, or an identifier (dots included)
  std::vector<std::string> names;   // the members of a set
  std::vector<FormValue> items;     // the values of a list
  std::vector<FormItem> collection; // the items of a collection
  std::vector<uint8_t> bytes;       // binary data
  int line = 0;
};

struct FormProperty {
  std::string name;  // the dotted path as written
  FormValue value;
  int line = 0;
};

struct FormObject {
  std::string name;
  std::string class_name;
  bool inherited = false;  // "inherited" or "inline" instead of "object"
  std::vector<FormProperty> properties;
  std::vector<FormObject> children;
  int line = 0;
};

FormObject ParseFormText(std::string_view text);

}  // namespace sorvel
