// A stand-in for the expression language in index tests: key expressions that are one field name
// (TITLE, YEAR, PREMIERE) and FOR conditions of the form FIELD>NUMBER, read from the selected
// workarea. Installed for the life of a KeyExpressionsForTests.
#pragma once

#include "index/key_maker.h"

namespace sorvel::test {

class KeyExpressionsForTests {
 public:
  KeyExpressionsForTests();
  ~KeyExpressionsForTests();
  KeyExpressionsForTests(const KeyExpressionsForTests&) = delete;
  KeyExpressionsForTests& operator=(const KeyExpressionsForTests&) = delete;

 private:
  KeyExpressionHooks previous_;
};

}  // namespace sorvel::test
