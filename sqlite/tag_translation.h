// tag_translation: a tag's key expression and FOR condition as SQL, so that an export can make an
// index of the tag. Understood: fields, text and number literals, concatenation of texts and
// arithmetic (+ - * /), UPPER, LOWER, DTOS (the date column itself when it stands alone), STR,
// SUBSTR, LEFT, RIGHT, TRIM, RTRIM, LTRIM, and in a FOR condition comparisons (= on texts as
// dBase compares them: the left side begins with the right), .AND., .OR., .NOT., logical fields
// and .T./.F. Anything else is refused with the reason, and the export skips that tag.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sqlite/columns.h"

namespace sorvel::sql {

struct Translation {
  std::string sql;
  bool plain_column = false;  // the expression is one column: no parentheses needed in an index
  std::string problem;        // why it could not be translated, when sql is empty
};

Translation TranslateKey(const std::string& expression, const std::vector<Column>& columns,
                         Target target);
Translation TranslateCondition(const std::string& condition, const std::vector<Column>& columns,
                               Target target);

}  // namespace sorvel::sql
