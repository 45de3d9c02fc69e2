// file_names: names split at the last "/" and the last point after it.
#include "engine/file_names.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace sorvel {
namespace {

// Splits names into directory, base and extension, and adds, changes or removes extensions on that
// basis. SplitFileName cuts base and extension to 64 characters, so RemoveExtension, and
// ChangeExtension through it, work on the full name to keep long ones whole.
constexpr size_t kPartLimit = 64;

}  // namespace

FileNameParts SplitFileName(const std::string& name) {
  FileNameParts parts;
  size_t slash = name.rfind('/');
  size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  parts.directory = name.substr(0, name_start);
  size_t point = name.rfind('.');
  // A point before the last slash belongs to a directory: "a.b/c" has no extension.
  if (point == std::string::npos || point < name_start) point = name.size();
  parts.base = name.substr(name_start, point - name_start).substr(0, kPartLimit);
  // The extension keeps its point, so "name." has the extension "." and ForceExtension leaves it
  // as it is.
  parts.extension = name.substr(point).substr(0, kPartLimit);
  return parts;
}

std::string ForceExtension(const std::string& name, const std::string& extension) {
  FileNameParts parts = SplitFileName(name);
  if (!parts.extension.empty()) return name;
  std::string result = name;
  while (!result.empty() && result.back() == ' ') result.pop_back();
  return result + "." + extension;
}

std::string ChangeExtension(const std::string& name, const std::string& extension) {
  return RemoveExtension(name) + ("." + extension).substr(0, kPartLimit);
}

std::string RemoveExtension(const std::string& name) {
  size_t slash = name.rfind('/');
  size_t point = name.rfind('.');
  if (point == std::string::npos || (slash != std::string::npos && point < slash)) return name;
  return name.substr(0, point);
}

std::string BaseNameOf(const std::string& name) { return SplitFileName(name).base; }

std::string ExpandName(const std::string& name) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(name.empty() ? "." : name, error);
  if (error) return name;  // the current directory is gone
  // Dots are resolved in the text alone: links are not followed and the file need not exist.
  return full.lexically_normal().string();
}

std::string ExtensionInCaseOf(const std::string& name, const std::string& extension) {
  FileNameParts parts = SplitFileName(name);
  const std::string letters = parts.base + parts.extension;
  // The last letter decides: "DATA.dbf" gives lower case, "data.DBF" the extension as passed.
  // Digits are skipped, so "table2" is judged by its e; without letters the extension stays
  // unchanged.
  for (auto c = letters.rbegin(); c != letters.rend(); ++c) {
    if (!std::isalpha(static_cast<unsigned char>(*c))) continue;
    if (!std::islower(static_cast<unsigned char>(*c))) break;
    std::string lower = extension;
    for (char& e : lower) e = static_cast<char>(std::tolower(static_cast<unsigned char>(e)));
    return lower;
  }
  return extension;
}

}  // namespace sorvel
