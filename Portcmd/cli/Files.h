// File-name helpers of the commands that read or write files.
#pragma once
#include <cstdint>
#include <string>

#include "mgmtcore/rm_api.h"

namespace portcmd {

// 0 and the full path of 'name' (a Windows or host path); 178 when no path
// can be formed.
int32_t GetFullFileName(const std::string& name, std::string* fullPath);
// As GetFullFileName, and 178 when the file does not exist.
int32_t GetExistingFileFullName(const std::string& name, std::string* fullPath);
// A driver configuration file of the repository folder of the install
// folder by its plain name (the caller checks it: core::IsPlainFileName),
// a regular file there, never a link. 0 (name replaced by the full path),
// 1 for a bad length, 160 when it cannot be opened.
int32_t ResolveDriverConfigFile(std::string* name);

}  // namespace portcmd
