#include <gtest/gtest.h>

#include <string>

#include "dates/TimeDate.h"
#include "date_test_settings.h"

namespace sorvel {
namespace {

using test::DateSettingsScope;

constexpr const char* kRejected = nullptr;

TEST(ValidateDate, AcceptsAndNormalisesOrRejectsUntouched) {
  struct Case { uint8_t code; bool century; const char* typed; const char* result; };
  const Case cases[] = {
      {5, false, "31.12.99", "31.12.99"},
      {5, false, " 1.2.99", "01.02.99"},
      {5, false, "31.04.99", kRejected},
      {5, false, "29.02.99", kRejected},
      {5, false, "29.02.00", "29.02.00"},  // 2000 with the epoch of 1954
      {5, false, "        ", kRejected},  // blank is not the empty date: it has no separator
      {5, false, "  .  .  ", "  .  .  "},
      {5, false, "1.2.1999", "01.02.99"},  // a four-digit year is shortened without century
      {5, true, "1.2.99", "01.02.1999"},
      {5, true, "1.2.53", "01.02.2053"},
      {5, true, "  .  .    ", "  .  .    "},
      {5, true, "29.2.1900", kRejected},
      {5, true, "29.2.2000", "29.02.2000"},
      {0, false, "12/31/99", "12/31/99"},
      {0, false, "2/29/96", "02/29/96"},
      {0, false, "13/01/99", kRejected},
      {0, false, "00/01/99", kRejected},
      {0, false, "01/00/99", kRejected},
      {0, false, "01/32/99", kRejected},
      {0, false, "  /  /  ", "  /  /  "},
      {0, true, "6/30/2001", "06/30/2001"},
      {0, true, "6/31/2001", kRejected},
      {0, true, "1/1/0000", kRejected},  // there is no year 0
      {0, true, "1/1/1", "01/01/2001"},  // one digit is padded to two, then takes its century
      {0, true, "1/1/001", "01/01/0001"},
      {1, false, "99.12.31", "99.12.31"},
      {1, false, "99-12-31", "99.12.31"},  // any separator is read, the code's is written
      {1, true, "1999.9.3", "1999.09.03"},
      {1, true, "99.11.31", kRejected},
      {2, false, "31/12/99", "31/12/99"},
      {2, false, "12/31/99", kRejected},
      {2, true, "1/1/2000", "01/01/2000"},
      {3, false, "31-12-99", "31-12-99"},
      {3, true, "30-9-1999", "30-09-1999"},
      {3, true, "31-9-1999", kRejected},
      {3, false, "  -  -  ", "  -  -  "},
      // Signs read as numbers elsewhere, but a typed date is digits only.
      {0, false, "+1/+2/99", kRejected},
      {0, false, "1/2/-9", kRejected},
      {0, false, "1/2/ab", kRejected},
      {0, false, "1/2/999", kRejected},
      {0, false, "no date", kRejected},
      {0, false, "", kRejected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " century " << c.century << " \""
                                    << c.typed << "\"");
    DateSettingsScope settings(c.code, c.century, 1954);
    std::string text = c.typed;
    const bool valid = ValidateDate(text);
    EXPECT_EQ(valid, c.result != kRejected);
    EXPECT_EQ(text, c.result ? c.result : c.typed);
  }
}

}  // namespace
}  // namespace sorvel
