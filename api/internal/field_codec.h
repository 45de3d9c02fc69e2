// field_codec: a field's stored text as a Value and back. C is text without its trailing blanks,
// N and F decimal numbers as written (blank when all blanks), D YYYYMMDD (blank when empty), L
// T/t/Y/y and F/f/N/n (blank for ' ' and '?'), M a memo block number (blank for none). Stored text
// here is the engine's record buffer: ANSI; the interface's text is UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "api/table.h"
#include "engine/svdbflow.h"

namespace sorvel::api {

std::string Describe(const FieldDescriptor& field);  // "TITLE (C 20)"

// A memo field's value is its block number; `memo_block` is the typed record's slot value.
Value ReadStored(const FieldDescriptor& field, std::string_view stored, int32_t memo_block);

// The text a value is stored as in a C, N, F, D or L field; throws Error when it does not fit
// or is of a kind the field does not hold.
std::string StoredText(const FieldDescriptor& field, const Value& value);

// A memo's data: ANSI text (`is_text`) or bytes as given; throws for a value a memo cannot hold.
std::string MemoData(const FieldDescriptor& field, const Value& value, bool& is_text);

std::string ToAnsi(std::string_view utf8, const std::string& what);
std::string FromAnsi(std::string_view ansi);

}  // namespace sorvel::api
