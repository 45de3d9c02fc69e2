// file_names: splitting file names and giving them extensions. The directory separator is "/".
#pragma once

#include <string>

namespace sorvel {

struct FileNameParts {
  std::string directory;  // ends with "/" unless empty
  std::string base;       // at most 64 characters
  std::string extension;  // with its leading point, at most 64 characters
};

FileNameParts SplitFileName(const std::string& name);

// Adds "." + extension when the name has none; a name with an extension is returned unchanged.
std::string ForceExtension(const std::string& name, const std::string& extension);
// Replaces (or adds) the extension.
std::string ChangeExtension(const std::string& name, const std::string& extension);
std::string RemoveExtension(const std::string& name);
std::string BaseNameOf(const std::string& name);  // without directory and extension
// The full path name, a relative name taken from the current directory; "." and ".." are resolved
// by name, links are not followed. An empty name gives the current directory.
std::string ExpandName(const std::string& name);

// The library's extensions are written in capitals; on a file system where case matters a new
// file's extension follows the case of the name it belongs to, so movie.dbf gets movie.dbt.
std::string ExtensionInCaseOf(const std::string& name, const std::string& extension);

}  // namespace sorvel
