// A fixture for the workarea tests: a clean error state and engine settings before each test,
// every workarea closed after it, and small tables written from their records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dates/date_settings.h"
#include "engine/dbf4.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"
#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel::test {

class WorkareaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureStarted();  // start-up empties the hook tables; a test fills them afterwards
    ResetErrorState();
    error_state.CheckErrors = false;
    dbf4_settings = Dbf4Settings{};
    date_settings = DateSettings{};
  }
  void TearDown() override {
    CloseAllAreas();
    memo_hooks = MemoHooks{};
    index_hooks = IndexHooks{};
    ResetErrorState();
    dbf4_settings = Dbf4Settings{};
    date_settings = DateSettings{};
  }

  // A table whose records are `records` (text after the flag); flags[i] is record i+1's
  // deletion flag when given.
  std::string Table(const std::string& name, const std::vector<FieldSpec>& fields,
                    const std::vector<std::string>& records, const std::string& flags = "") {
    Bytes bytes = StandardTable(0x03, fields, records);
    const size_t header_length = Get16(bytes, 8), record_length = Get16(bytes, 10);
    for (size_t i = 0; i < flags.size() && i < records.size(); ++i) {
      bytes[header_length + i * record_length] = static_cast<uint8_t>(flags[i]);
    }
    WriteFileBytes(dir.file(name), bytes);
    return dir.file(name);
  }

  void ExpectError(uint16_t code, const std::string& message) {
    EXPECT_EQ(error_state.ErrorCode, code);
    EXPECT_EQ(error_state.ErrorMessage, message);
  }

  // The text of a C slot of the typed record.
  static std::string TypedText(int field) {
    const uint8_t* slot = FieldAddress(field);
    return slot ? std::string(reinterpret_cast<const char*>(slot) + 1, slot[0]) : "<none>";
  }

  TempDir dir;
};

}  // namespace sorvel::test
