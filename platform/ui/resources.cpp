// resources: the string table and the bitmaps drawn in code.
#include "platform/ui/resources.h"

#include <array>
#include <map>
#include <strings.h>

#include "engine/codepage.h"

namespace sorvel {
namespace {

// Looks resources up by name: strings come from one map shared by LoadResString and
// RegisterResString, bitmaps from a fixed table whose pictures are painted anew for each request.
// Texts stay in OEM inside the map and are converted to ANSI on the way out. An unknown name
// throws EResNotFound instead of yielding an empty result.
std::map<std::string, std::string>& StringTable() {
  // Built on the first call, so another unit may register its texts during static initialisation
  // whatever the link order.
  static std::map<std::string, std::string> table = {
      {res::kDeleteRecordQuestion, "Delete Record ?"},
      {res::kRestoreRecordQuestion, "Restore Record ?"},
      {res::kTooManyColumns, "Too many columns in grid"},
      {res::kLockFailed, "Lock failed [%s]"},
      {res::kCouldNotCreate, "Could not create "},
      {res::kTrueText, "True"},
      {res::kFalseText, "False"},
      {res::kProgressCaption, "Progress"},
      {res::kNavigatorDeleteQuestion, "Delete record?"},
  };
  return table;
}

using Picture = std::array<const char*, kIndicatorHeight>;

// '#' is black, '.' white. The arrow marks the current record, the bar the record being edited,
// the star a new record.
constexpr Picture kArrow = {
    "......", "#.....", "##....", "###...", "####..", "#####.",
    "####..", "###...", "##....", "#.....", "......",
};
constexpr Picture kEdit = {
    "......", "##.##.", "..#...", "..#...", "..#...", "..#...",
    "..#...", "..#...", "..#...", "##.##.", "......",
};
constexpr Picture kInsert = {
    "......", "......", "......", "#.#.#.", ".###..", "#####.",
    ".###..", "#.#.#.", "......", "......", "......",
};

struct BitmapResource {
  const char* name;
  const Picture* picture;
};

constexpr BitmapResource kBitmaps[] = {
    {kArrowBitmap, &kArrow},
    {kEditBitmap, &kEdit},
    {kInsertBitmap, &kInsert},
};

// picture[y][x] picks the row first, then the character: in kArrow, y = 1 and x = 0 gives '#', a
// black pixel. Any other character turns white.
TBitmap Draw(const Picture& picture) {
  TBitmap bitmap(kIndicatorWidth, kIndicatorHeight);
  for (int y = 0; y < kIndicatorHeight; ++y) {
    for (int x = 0; x < kIndicatorWidth; ++x) {
      bitmap.SetPixel(x, y, picture[y][x] == '#' ? clBlack : clWhite);
    }
  }
  return bitmap;
}

}  // namespace

// The name must match in case here, unlike a bitmap's name.
std::string LoadResString(const std::string& name) {
  const auto& table = StringTable();
  auto found = table.find(name);
  if (found == table.end()) throw EResNotFound("Resource " + name + " not found");
  return OemToAnsiText(found->second);
}

void RegisterResString(const std::string& name, const std::string& oem_text) {
  // Assigning through operator[] replaces an existing entry, so the last registration of a name
  // wins, over the built-in texts too.
  StringTable()[name] = oem_text;
}

TBitmap LoadBitmapResource(const std::string& name) {
  for (const BitmapResource& resource : kBitmaps) {
    if (strcasecmp(resource.name, name.c_str()) == 0) return Draw(*resource.picture);
  }
  throw EResNotFound("Resource " + name + " not found");
}

}  // namespace sorvel
