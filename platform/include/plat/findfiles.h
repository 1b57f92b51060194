// Directory search with Windows wildcards and the file attributes the
// product reads: find-first/find-next over a Windows folder, the read-only
// attribute and the last-write time.
//
// The read-only attribute is the owner's write permission: a file without
// it is read-only, as Windows shows a file whose attribute is set.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct FoundFile {
  std::string name;  // the entry's name, without its folder
  bool directory = false;
  bool regular = false;  // a regular file itself (a link is none, whatever it leads to)
  bool readOnly = false;
  std::filesystem::file_time_type lastWrite{};
};

// Case-insensitive match of a name against a Windows wildcard pattern
// ('*' any run of characters, '?' one character).
bool wildcardMatch(std::string_view pattern, std::string_view name);

// The entries of 'windowsPattern' ("C:\...\Dump\*.txt": a folder and a
// pattern for the last component), in the folder's listing order. False
// when the folder cannot be searched (missing or not readable); an empty
// list when nothing matches.
bool findFiles(std::string_view windowsPattern, std::vector<FoundFile>& found);
// The entries of the open folder 'folderFd' that match 'pattern' (a
// wildcard of names alone): nothing on the way to the folder is looked up
// again, so a folder opened without links is the one listed.
bool findFilesAt(int folderFd, std::string_view pattern, std::vector<FoundFile>& found);

// The read-only attribute of a Windows path; false for a missing file.
bool isReadOnlyFile(std::string_view windowsPath);
bool setReadOnlyFile(std::string_view windowsPath, bool readOnly);

}  // namespace plat
