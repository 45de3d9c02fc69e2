// table_area: free workareas found from the top, so that workarea 1 stays the program's.
#include "sqlite/table_area.h"

#include "engine/SvUtils.h"
#include "engine/dbf4.h"
#include "engine/svcommon.h"
#include "index/svndx.h"

namespace sorvel::sql {
namespace {

// Restores the process-wide open settings however USE ends.
class OpenSettings {
 public:
  OpenSettings(uint8_t mode, const std::string& encoding) : saved_(dbf4_settings) {
    dbf4_settings.open_mode_override = mode;
    if (!encoding.empty()) dbf4_settings.table_encoding = encoding;
  }
  ~OpenSettings() { dbf4_settings = saved_; }
  OpenSettings(const OpenSettings&) = delete;
  OpenSettings& operator=(const OpenSettings&) = delete;

 private:
  Dbf4Settings saved_;
};

}  // namespace

int OpenTableArea(const std::string& file, bool for_writing, const std::string& encoding,
                  bool with_index) {
  // USE reads " EXCLUSIVE" and " ALIAS" out of its command: a name holding them would open
  // something else.
  const std::string upper = UpperText(file);
  if (upper.find(" EXCLUSIVE") != std::string::npos || upper.find(" ALIAS") != std::string::npos) {
    throw ESorvelError("a table name cannot hold the words EXCLUSIVE or ALIAS: " + file);
  }
  int area = 0;
  for (int n = kWorkareaCount; n >= 1 && area == 0; --n) {
    if (!workareas.areas[n]) area = n;
  }
  if (area == 0) throw ESorvelError("every workarea is in use");
  Select(area);
  {
    OpenSettings settings(static_cast<uint8_t>((for_writing ? kAccessReadWrite : kAccessRead) | kShareDenyNone),
                          encoding);
    USE(file + " ALIAS SQL" + std::to_string(area));
  }
  // Columns are read through FieldText or a FieldAddress call per row, and rows written through
  // the record buffer: a slot need only be converted when a column asks for it.
  if (CurrentWorkarea()) SetConvertOnRead(true);
  try {
    if (with_index) UseProductionIndex(true);
  } catch (...) {
    CloseTableArea(area);
    throw;
  }
  return area;
}

void UseProductionIndex(bool on) {
  if (on && !IndexIsOpen() && HasProductionIndex(CurrentWorkarea()->dbf)) SetIndexTo("");
  if (!on && IndexIsOpen()) CloseIndex();
}

void CloseTableArea(int area) {
  if (area < 1 || area > kWorkareaCount || !workareas.areas[area]) return;
  Select(area);
  try {
    CheckErrorsOff quiet;
    CloseArea();
  } catch (const std::exception&) {
  }
}

}  // namespace sorvel::sql
