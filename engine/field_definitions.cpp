// field_definitions: parsing and correcting one definition line.
#include "engine/field_definitions.h"

#include <cstring>
#include <vector>

#include "engine/SvUtils.h"

namespace sorvel {
namespace {

// Splits a definition line at its commas and reads name, type, length and decimals into a
// descriptor, kept beside a corrected copy. ParseFieldDefinition calls DefinitionItems first, then
// Corrected, and changed() later compares the two results.
constexpr size_t kItems = 4;
constexpr uint8_t kMaxNumericLength = 20;
constexpr uint8_t kMaxNumericDecimals = 18;

FieldDescriptor Corrected(const FieldDescriptor& written) {
  FieldDescriptor field = written;
  // strchr also finds the terminating NUL, so an empty type needs its own test to end up as C
  // rather than M.
  if (std::strchr("BGP", field.type) && field.type) field.type = 'M';
  if (!field.type || !std::strchr("CDFLMN", field.type)) field.type = 'C';
  if (field.type == 'N') {
    if (written.length > kMaxNumericLength) field.length = kMaxNumericLength;
    if (written.decimals > kMaxNumericDecimals) field.decimals = kMaxNumericDecimals;
    if (written.decimals != 0 && written.length - written.decimals < 2) {
      // Two places stay for the point and a digit before it: length 10 with 9 decimals becomes 8
      // decimals.
      field.decimals = static_cast<uint8_t>(written.length >= 2 ? written.length - 2 : 0);
    }
  }
  // The rules above read the written values, so their results may still leave no room for the
  // point and a digit before it.
  if (field.type == 'N' && field.decimals != 0 && field.decimals + 2 > field.length) {
    // Written 25 and 24, the length is cut to 20 while the rule above gives 23 decimals; this
    // brings them to 18.
    field.decimals = static_cast<uint8_t>(field.length >= 2 ? field.length - 2 : 0);
  }
  if (field.type == 'C' && written.length == 255) {
    field.length = 254;
    field.decimals = 0;
  }
  return field;
}

}  // namespace

bool ParsedFieldDefinition::changed() const {
  // The name is left out of the comparison.
  return written.type != corrected.type || written.length != corrected.length ||
         written.decimals != corrected.decimals;
}

std::vector<std::string> DefinitionItems(const std::string& line) {
  // Starting with one item makes an empty line give one empty item, and a comma at the end adds an
  // empty last one.
  std::vector<std::string> items(1);
  for (char c : line) {
    if (c == ',') {
      items.emplace_back();
    } else {
      items.back().push_back(c);
    }
  }
  for (std::string& item : items) item = TrimBlanksAndControls(item);
  return items;
}

std::optional<ParsedFieldDefinition> ParseFieldDefinition(const std::string& line) {
  const std::vector<std::string> items = DefinitionItems(line);
  if (items.size() != kItems) return std::nullopt;

  ParsedFieldDefinition parsed;
  parsed.written.name = items[0].substr(0, kFieldNameLimit);
  parsed.written.type = items[1].empty() ? '\0' : items[1][0];
  // Kept as an unsigned byte like the stored field, so "-1" reads as 255.
  parsed.written.length = static_cast<uint8_t>(TextToInt(items[2]));
  parsed.written.decimals = static_cast<uint8_t>(TextToInt(items[3]));
  parsed.dropped = parsed.written.type == 'X';
  parsed.corrected = Corrected(parsed.written);
  return parsed;
}

}  // namespace sorvel
