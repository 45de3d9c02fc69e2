// edit_mask: translating masks to Qt's notation, where the meaning of several letters differs.
#include "platform/ui/edit_mask.h"

#include <cstring>
#include <vector>

namespace sorvel {
namespace {

struct MaskChar {
  char ours;
  char qt;
};

constexpr MaskChar kMaskChars[] = {
    {'0', '9'}, {'9', '0'}, {'#', '#'}, {'L', 'A'}, {'l', 'a'},
    {'A', 'N'}, {'a', 'n'}, {'C', 'X'}, {'c', 'x'},
};

// Characters Qt reads as mask characters: a literal one needs a backslash.
constexpr const char* kQtSpecial = "AaNnXx90Dd#HhBb<>![]{}\\;";

// One position of the picture: a literal character, or an input position.
struct Position {
  bool literal;
  char c;  // the literal, or the Qt mask character
};

struct Picture {
  std::vector<Position> positions;
  std::vector<std::string> case_marks;  // Qt case switch before each position ("" for none)
};

Picture Read(const std::string& picture) {
  Picture result;
  std::string pending_case;
  for (size_t i = 0; i < picture.size(); ++i) {
    const char c = picture[i];
    if (c == '<' && i + 1 < picture.size() && picture[i + 1] == '>') {
      pending_case.assign(1, '!');
      ++i;
      continue;
    }
    if (c == '>' || c == '<') {
      pending_case = std::string(1, c);
      continue;
    }
    if (c == '!' && i == 0) continue;  // blanks trimming: no effect on what can be typed
    Position position{true, c};
    if (c == '\\' && i + 1 < picture.size()) {
      position.c = picture[++i];
    } else if (c == '/') {
      position.c = mask_settings.DateSeparator;
    } else if (c == ':') {
      position.c = mask_settings.TimeSeparator;
    } else if (c == '_') {
      position.c = ' ';
    } else {
      for (const MaskChar& m : kMaskChars) {
        if (m.ours == c) position = {false, m.qt};
      }
    }
    result.positions.push_back(position);
    result.case_marks.push_back(pending_case);
    pending_case.clear();
  }
  return result;
}

}  // namespace

EditMask ParseEditMask(const std::string& mask) {
  EditMask result;
  // The last two fields are found from the end, so that an escaped ";" stays in the picture.
  std::string rest = mask;
  auto split_last = [&rest](std::string& field) {
    for (size_t i = rest.size(); i-- > 0;) {
      if (rest[i] == ';' && (i == 0 || rest[i - 1] != '\\')) {
        field = rest.substr(i + 1);
        rest.resize(i);
        return true;
      }
    }
    return false;
  };
  std::string last;
  std::string middle;
  if (split_last(last)) {
    if (split_last(middle)) {
      result.save_literals = middle != "0";
      result.blank = last.empty() ? '_' : last[0];
    } else {
      result.save_literals = last != "0";
    }
  }
  result.picture = rest;
  return result;
}

QString EditMask::ToInputMask() const {
  if (picture.empty()) return {};
  const Picture read = Read(picture);
  std::string qt;
  for (size_t i = 0; i < read.positions.size(); ++i) {
    qt += read.case_marks[i];
    const Position& p = read.positions[i];
    if (p.literal && std::strchr(kQtSpecial, p.c)) qt += '\\';
    qt += p.c;
  }
  qt += ';';
  qt += blank;
  return QString::fromLatin1(qt.data(), static_cast<qsizetype>(qt.size()));
}

std::string EditMask::ValueOf(const std::string& displayed) const {
  if (picture.empty() || save_literals) return displayed;
  const Picture read = Read(picture);
  std::string value;
  for (size_t i = 0; i < displayed.size(); ++i) {
    if (i < read.positions.size() && read.positions[i].literal) continue;
    value += displayed[i];
  }
  return value;
}

}  // namespace sorvel
