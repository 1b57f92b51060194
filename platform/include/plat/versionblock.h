// Version blocks: the strings a binary carries beside its version stamp
// (plat/version.h), one block per translation ("040904b0": language and
// code page). A block is the text versionBlockText gives, anywhere in the
// file, so any file may carry blocks; KVT_VERSION_BLOCK puts one into a
// binary.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace plat {

struct VersionStrings {
  std::string translation;  // eight hex digits: language, code page
  std::string fileDescription;
  std::string productName;
  std::string companyName;
  std::string internalName;
  std::string originalFilename;
};

// The blocks of a file, in their order; none when it has none or is missing.
// The file is read in pieces: its size costs time, never memory.
std::vector<VersionStrings> readVersionBlocks(const std::filesystem::path& hostFile);
// The form a file carries ('|' separates the fields; a field holds none).
std::string versionBlockText(const VersionStrings& strings);

}  // namespace plat

#define KVT_VERSION_BLOCK(symbol, translation, description, product, company, internal, file)      \
  extern "C" __attribute__((used, visibility("hidden"))) const char symbol[] =                       \
      "@@KVTVERSIONINFO@@" translation "|" description "|" product "|" company "|" internal "|" file   \
      "@@END@@"
