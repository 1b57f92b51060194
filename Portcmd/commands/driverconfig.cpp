// Driver configuration files (.dpv): SaveConfig writes the current values
// of a port's parameter table (per adapter or host-wide) to a new file,
// DriverConfig sets every parameter a file names. A file is tied to the
// driver it came from by the name in its header. Files are named by a
// plain name of the repository folder only (core::IsPlainFileName), so a
// name never reaches a file elsewhere, and a link there is never followed.
//
// The file: "DPV" at byte 0, the driver name at 4, its version at 20, the
// parameter count as two digits at 56, and from byte 64 the parameters as
// "name=value" separated by ",", the last ending with a line end. The line
// end is written as CR LF; a file read back may end its line with CR LF,
// LF or not at all.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/FileNames.h"
#include "base/Trace.h"
#include "cli/AdapterQueries.h"
#include "cli/Files.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "commands/AttributeValues.h"
#include "commands/Commands.h"
#include "commands/DriverParamTables.h"
#include "plat/filewrite.h"
#include "plat/paths.h"
#include "plat/regularfile.h"
#include "plat/text.h"

namespace portcmd::commands {

namespace {

constexpr uint32_t kHeaderBytes = 64;
constexpr uint32_t kFileLimit = 4096;
constexpr uint32_t kMaxFileParams = 64;
constexpr uint32_t kHbaAttributeBytes = 4096;
constexpr uint16_t kAttrDriverVersion = 0x215;
constexpr size_t kNameAt = 4, kVersionAt = 20, kCountAt = 56;
constexpr size_t kShortText = 15;  // driver names and versions are held in 16-byte fields

constexpr const char* kFileHelp = "\n  FileName: Name of .dpv file\n  Flag: {G N}\n    G: Global\n"
                                  "    N: Non-Global (adapter-specific)\n\n";

int32_t Usage(const char* syntax) {
  Out("%s%s\n", syntax, kFileHelp);
  return kExitArgumentError;
}

// A file name that is no plain name of the repository folder (a folder, a
// drive, a parent step, a control character) is an argument error: nothing
// is read or written.
int32_t InvalidFileName(const char* name, const char* syntax) {
  Out("\nERROR: Invalid file name specified: %s\n\n", core::LoggableName(name).c_str());
  return Usage(syntax);
}

std::string Before(const std::string& text, char stop) { return text.substr(0, text.find(stop)); }

// The HBA attribute list of the port, or the status of its read.
struct HbaList {
  int32_t status = 0;
  AttributeBuffer buffer;
};
HbaList ReadHbaList(RM_HostAddr host, const HBA_WWN& port, const char* allocationFailure) {
  HbaList r{0, AttributeBuffer::Allocate(kHbaAttributeBytes)};
  if (!r.buffer) {
    Out("%s", allocationFailure);
    r.status = kStatusError;
    return r;
  }
  uint32_t size = r.buffer.capacity();
  r.status = static_cast<int32_t>(RMCALL(RM_GetHBAAttributes)(host, port, r.buffer.list(), &size));
  return r;
}

// A text attribute: 0 and the text, the failed lookup's status, or 1 when
// the list has no value (each with the caller's line printed; the failed
// line's "%d" is the status).
struct AttributeLines {
  const char* failed;
  const char* missing;
};
int32_t TextAttribute(RM_AttributeList* list, uint16_t id, const AttributeLines& lines, std::string* text) {
  const AttributeValue value = ReadAttribute(list, id);
  if (!value.ok()) {
    Out(lines.failed, static_cast<int32_t>(value.status));
    return static_cast<int32_t>(value.status);
  }
  if (!value.hasValue()) {
    Out("%s", lines.missing);
    return kStatusError;
  }
  *text = value.text();
  return 0;
}

// ---- SaveConfig -------------------------------------------------------------------

// The path of a file name in the repository folder.
std::string SavePath(const std::string& name) {
  char install[256] = {};
  RMCALL(RM_GetAppInstallDirA)(install, sizeof install);
  return std::string(install) + "Korvat Repository\\" + name;
}

// The parameter list from byte 64: "name=value" joined by ",", a line end
// after the last. Empty when the table has no entries.
std::optional<std::string> ParameterList(const std::vector<RM_DriverParamEntry>& table) {
  std::string list;
  for (size_t i = 0; i < table.size(); ++i) {
    const RM_DriverParamEntry& e = table[i];
    const std::string name(e.Name, strnlen(e.Name, sizeof e.Name));
    if (i + 1 == table.size()) {
      core::AppendPrintf(list, "%s=%u\n", name.c_str(), static_cast<unsigned>(e.CurrentValue));
      break;
    }
    std::string item;
    core::AppendPrintf(item, "%s=%u", name.c_str(), static_cast<unsigned>(e.CurrentValue));
    // The next entry starts after the first "," of this one: a name with a
    // "," of its own would cut the list, so it is refused.
    if (item.find(',') != std::string::npos) return std::nullopt;
    list += item + ",";
  }
  return list;
}

// Writes the file, a new one (a link at the name is not followed); a write
// that does not complete leaves no file.
int32_t WriteDpvFile(const std::string& path, const std::string& header, const std::string& list) {
  const std::filesystem::path file = plat::hostPath(path);
  const int fd = plat::openRegularFile(file, O_WRONLY | O_CREAT | O_EXCL, 0666);
  FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (f == nullptr && fd >= 0) ::close(fd);
  if (f == nullptr) {
    Out("\nPORTCMD_SaveConfig: Error: unable to create file %s for writing.\n", path.c_str());
    return kStatusDriverParamConfOpen;
  }
  // The line end is stored as CR LF, as readers of these files expect.
  std::string text = header + list;
  if (!text.empty() && text.back() == '\n') text.insert(text.size() - 1, "\r");
  const size_t written = plat::writeFileBytes(f, text.data(), text.size());
  const bool closed = std::fclose(f) == 0;
  if (written != text.size() || !closed) {
    Out("\nPORTCMD_SaveConfig: Error: # characters written = %d; # of characters desired = %d.\n",
        static_cast<int>(written), static_cast<int>(text.size()));
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return kStatusFileWriteError;
  }
  Out("\nPORTCMD_SaveConfig: Success writing driver parameters to file %s.\n", path.c_str());
  return 0;
}

int32_t PORTCMD_SaveConfig(CommandArgs& args) {
  constexpr const char* kSyntax = "SaveConfig <WWPN> <FileName> <Flag>";
  if (args.count != 3) {
    Out("\nERROR: Incorrect number of parameters\n\n");
    return Usage(kSyntax);
  }
  const char flag = static_cast<char>(std::tolower(static_cast<unsigned char>(args.args[2][0])));
  if (flag != 'g' && flag != 'n') {
    Out("\nERROR: Invalid flag specified: %s\n\n", args.args[2]);
    return Usage(kSyntax);
  }
  if (!core::IsPlainFileName(args.args[1])) return InvalidFileName(args.args[1], kSyntax);
  Out("\nSave Config for %s to file %s (%c)\n\n", args.args[0], args.args[1], args.args[2][0]);
  const RM_HostAddr host = GetHostHandle();
  const std::string path = SavePath(args.args[1]);
  if (path.size() >= 512 || path.size() < 2) {
    Out("\nPORTCMD_SaveConfig: Error on length of file name string; length = %d; max length is 510 characters.\n",
        static_cast<int>(path.size()));
    return kStatusError;
  }
  // What the name leads to is looked at, never opened, so a pipe there
  // holds nothing up (a dangling link leads nowhere: the create below
  // refuses it).
  std::error_code ec;
  if (std::filesystem::status(plat::hostPath(path), ec).type() != std::filesystem::file_type::not_found) {
    Out("\nPORTCMD_SaveConfig: Error: file %s already exists, use a file name that does not yet exist.\n",
        path.c_str());
    return kStatusDriverParamConfOpen;
  }

  HbaList hba = ReadHbaList(host, args.port, "\nPORTCMD_SaveConfig: Error: Unable to allocate buffer for HBA Attributes\n");
  if (!hba.buffer) return kStatusError;
  if (hba.status != 0) {
    Out("\nPORTCMD_SaveConfig: Error RM_GetHBAAttributes call failed (%d)\n", hba.status);
    return hba.status;
  }
  uint32_t type = 0;
  if (const int32_t status = static_cast<int32_t>(RMCALL(RM_GetDriverType)(host, args.port, &type)); status != 0) {
    Out("\nPORTCMD_SaveConfig: Error: unable to get driver type; status = %x.\n", status);
    return status;
  }
  std::string version, adapterDriver;
  // (These lines begin with the letter n.)
  constexpr const char* kSaveLookupFailed =
      "nPORTCMD_SaveConfig: ERROR: RM_GetAttributeValue call failed for Driver version Attribute; status = (%d)\n";
  if (const int32_t s = TextAttribute(
          hba.buffer.list(), kAttrDriverVersion,
          {kSaveLookupFailed,
           "nPORTCMD_SaveConfig: ERROR: RM_GetAttributeValue call could not find Driver version Attribute ID\n"},
          &version);
      s != 0)
    return s;
  if (const int32_t s = TextAttribute(
          hba.buffer.list(), kAttrDriverName,
          {kSaveLookupFailed,
           "nPORTCMD_SaveConfig: ERROR: RM_GetAttributeValue call could not find Driver name Attribute ID\n"},
          &adapterDriver);
      s != 0)
    return s;

  const bool global = flag == 'g';
  std::vector<RM_DriverParamEntry> table;
  const TableRead read = ReadDriverParamTable(host, args.port, global, kMaxFileParams, table);
  // A count the file cannot hold is refused as it is reported, before any
  // room for it is had.
  if (read.grown && read.asked > kMaxFileParams) {
    Out("\nPORTCMD_SaveConfig: Error: too many parameters for .dpv file = %d.\n", static_cast<int>(read.asked));
    return kStatusError;
  }
  if (read.status == kStatusBufferAllocation) {
    if (read.grown)
      Out("\nPORTCMD_SaveConfig: Error: Unable to allocate buffer of size %d.\n",
          static_cast<int>(read.asked * sizeof(RM_DriverParamEntry)));
    else
      Out("\nPORTCMD_SaveConfig: Error: Unable to allocate buffer\n");
    return kStatusError;
  }
  if (read.status != 0) {
    if (read.grown)
      Out("\nPORTCMD_SaveConfig: Error: RM_GetDriverParams(Global) call failed (%x)\n", read.status);
    else
      Out("\nPORTCMD_SaveConfig: Error: RM_GetDriverParams(Global) call failed (b) (%d)\n", read.status);
    return read.status;
  }

  std::string header(kHeaderBytes, '\0');
  std::memcpy(&header[0], "DPV", 3);
  const std::string name = DpvDriverName(type, adapterDriver);
  std::memcpy(&header[kNameAt], name.data(), std::min(name.size(), kShortText));
  const std::string kept = DpvVersionText(type, version);
  std::memcpy(&header[kVersionAt], kept.data(), kept.size());
  char count[8];
  std::snprintf(count, sizeof count, "%02d", static_cast<int>(table.size()));
  std::memcpy(&header[kCountAt], count, std::strlen(count));
  const std::optional<std::string> list = ParameterList(table);
  if (!list) {
    Out("\nPORTCMD_SaveConfig: Corrupted parameter info. Unable to save parameters.\n");
    return kStatusError;
  }
  return WriteDpvFile(path, header, *list);
}

// ---- DriverConfig -----------------------------------------------------------------

// The file's bytes as a text-mode read gives them (CR LF read as LF), at
// most 4096 of the file; 'complete' tells that the read reached the end.
struct FileBytes {
  std::vector<char> bytes;  // zero-filled past the data
  size_t length = 0;
  bool complete = false;
};
FileBytes ReadDpvFile(FILE* f) {
  FileBytes r;
  std::vector<char> raw(kFileLimit);
  const size_t n = std::fread(raw.data(), 1, raw.size(), f);
  r.complete = std::feof(f) != 0 || (n < raw.size() && std::ferror(f) == 0);
  // Room past the data for a list that runs on to its count.
  r.bytes.assign(2 * kFileLimit, '\0');
  for (size_t i = 0; i < n; ++i) {
    if (raw[i] == '\r' && i + 1 < n && raw[i + 1] == '\n') continue;
    r.bytes[r.length++] = raw[i];
  }
  return r;
}

// 0 when the file's driver fits the port's driver, 1 when it does not, or
// the status of a failed read of the adapter's driver name.
int32_t verifyDriverMatch(RM_HostAddr host, const HBA_WWN& port, uint32_t type, const std::string& fileDriver) {
  HbaList hba = ReadHbaList(host, port, "\nverifyDriverMatch: Error: Unable to allocate buffer for HBA Attributes\n");
  if (!hba.buffer) return kStatusError;
  if (hba.status != 0) {
    Out("\nverifyDriverMatch: Error RM_GetHBAAttributes call failed (%d)\n", hba.status);
    return hba.status;
  }
  std::string adapterDriver;
  if (const int32_t s = TextAttribute(
          hba.buffer.list(), kAttrDriverName,
          {"\nverifyDriverMatch: ERROR: RM_GetAttributeValue call failed for Driver version Attribute; status = (%d)\n",
           "\nverifyDriverMatch: ERROR: RM_GetAttributeValue call could not find Driver name Attribute ID\n"},
          &adapterDriver);
      s != 0)
    return s;
  return DpvDriverFits(type, fileDriver, adapterDriver) ? 0 : kStatusError;
}

// Whether the port's table (per adapter or host-wide) holds the entry's
// "name=value" already (the value in decimal or "0x" hexadecimal, as the
// library reads it).
bool HoldsValue(RM_HostAddr host, const HBA_WWN& port, bool global, const char* entry) {
  const char* eq = std::strchr(entry, '=');
  if (eq == nullptr) return false;
  const std::string name(entry, eq);
  const char* digits = eq + 1;
  const bool hex = digits[0] == '0' && digits[1] == 'x';
  char* end = nullptr;
  const unsigned long long value = std::strtoull(hex ? digits + 2 : digits, &end, hex ? 16 : 10);
  if (end == digits || (*end != '\0' && *end != '\n') || value > UINT32_MAX) return false;
  std::vector<RM_DriverParamEntry> table;
  if (ReadDriverParamTable(host, port, global, kMaxFileParams, table).status != 0) return false;
  for (const RM_DriverParamEntry& e : table)
    if (plat::iequals(std::string(e.Name, strnlen(e.Name, sizeof e.Name)), name)) return e.CurrentValue == value;
  return false;
}

// Sets the parameters of the file's list in order: the status of the last
// set (a name the driver does not have is passed over, and so is a value
// the port holds already, which a driver may refuse to take again: the
// authentication switch turned off twice), that of the first failure, or 1
// for a list that ends before its count.
int32_t ApplyParameters(RM_HostAddr host, const HBA_WWN& port, FileBytes& file, uint32_t count, uint32_t scope) {
  int32_t status = 0;
  size_t at = kHeaderBytes;
  size_t examined = 0;
  for (uint32_t j = 0; j < count; ++j) {
    const size_t start = at;
    while (file.bytes[at] != ',' && file.bytes[at] != '\0') {
      ++at;
      ++examined;
    }
    ++examined;  // the terminator
    // An entry may end at the line end or, in a file without one, at the
    // end of the data; a count beyond the entries the file holds is a
    // parse error.
    if (examined > file.length - kHeaderBytes + 1) {
      Out("\nportcmd: Error parsing parameters in .dpv file at parameter #%d.\n", static_cast<int>(j));
      return kStatusError;
    }
    file.bytes[at] = '\0';
    const char* entry = &file.bytes[start];
    ++at;
    status = static_cast<int32_t>(RMCALL(RM_SetDriverParam)(host, port, entry, scope));
    if (status != 0 && status != kStatusDriverParamBadName && HoldsValue(host, port, (scope & kScopeGlobal) != 0, entry))
      status = 0;
    if (status != 0 && status != kStatusDriverParamBadName) {
      Out("\nportcmd: Error setting driver parameter #%d:  %s.\n", static_cast<int>(j), entry);
      return status;
    }
  }
  return status;
}

int32_t PORTCMD_DriverConfig(CommandArgs& args) {
  constexpr const char* kSyntax = "DriverConfig <WWPN> <FileName> <Flag>";
  if (args.count < 3) {
    Out("\nERROR: Incorrect number of parameters\n\n");
    return Usage(kSyntax);
  }
  if (!core::IsPlainFileName(args.args[1])) return InvalidFileName(args.args[1], kSyntax);
  Out("\nDriver Config for %s from file %s (%c)\n\n", args.args[0], args.args[1], args.args[2][0]);
  std::string path = args.args[1];
  if (const int32_t status = ResolveDriverConfigFile(&path); status != 0) return status;
  const int fd = plat::openRegularFile(plat::hostPath(path), O_RDONLY);
  FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
  if (f == nullptr && fd >= 0) ::close(fd);
  if (f == nullptr) return kStatusFileReadError;
  struct Closer {
    FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};

  const char flag = args.args[2][0];
  if (std::strchr("GgNn", flag) == nullptr || flag == '\0' || args.args[2][1] != '\0') {
    Out("\nportcmd: Invalid command line argument '%s' specified\n", args.args[2]);
    Usage(kSyntax);
    return kStatusError;
  }
  const bool global = flag == 'G' || flag == 'g';
  const RM_HostAddr host = GetHostHandle();
  FileBytes file = ReadDpvFile(f);
  if (file.length > kFileLimit - 1 || file.length <= kHeaderBytes) {
    Out("\nportcmd: Error, dpv file %s is too big; max size is currently %d.\n", path.c_str(),
        static_cast<int>(kFileLimit));
    return kStatusError;
  }
  if (!file.complete) {
    Out("\nportcmd: Error reading driver parameter configuration file; no end-of-file detected.\n");
    return kStatusError;
  }
  uint32_t type = 0;
  if (const int32_t status = static_cast<int32_t>(RMCALL(RM_GetDriverType)(host, args.port, &type)); status != 0) {
    Out("\nportcmd: Error: Unable to get driver type; status = %x.\n", status);
    return status;
  }
  char fileDriver[kShortText + 1] = {};
  std::sscanf(&file.bytes[kNameAt], "%15s", fileDriver);
  if (verifyDriverMatch(host, args.port, type, fileDriver) != 0) {
    // The line names the file's driver only when it is one a .dpv file
    // names: an error line never shows what else a file holds.
    Out("\nportcmd: Error: .dpv file driver does not match platform driver = %d and %s.\n", static_cast<int>(type),
        IsDpvDriverName(fileDriver) ? fileDriver : "unknown");
    return kStatusError;
  }
  if (type == kDriverTypeLinux8x && !global) {
    Out("\nportcmd: The Linux 8.x driver currently does not support setting driver parameters on a per-adapter "
        "basis.  If you wish to set the driver parameters on this adapter, please repeat this command using the "
        "'G' option.\n");
    return kStatusError;
  }
  int count = 0;
  std::sscanf(&file.bytes[kCountAt], "%d", &count);
  if (static_cast<uint32_t>(count) > kMaxFileParams) {
    Out("\nportcmd: Error: too many parameters in .dpv file = %d.\n", count);
    return kStatusError;
  }
  const uint32_t scope = global ? (kScopePermanent | kScopeGlobal) : kScopePermanent;
  const int32_t status = ApplyParameters(host, args.port, file, static_cast<uint32_t>(count), scope);
  if (status == 0) Out("\nportcmd: Success setting driver configuration parameters to values in .dpv file.\n");
  return status;
}

constexpr CommandEntry kDriverConfigCommands[] = {
    {"driverconfig", 10, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_DriverConfig,
     "DriverConfig <WWPN> <FileName> <Flag>\n"},
    {"saveconfig", 10, 1, kNoLimit, kPortArg, PORTCMD_SaveConfig, "SaveConfig <WWPN> <FileName> <Flag>\n"},
};

}  // namespace

// ---- the driver rules --------------------------------------------------------------

std::string DpvDriverName(uint32_t type, const std::string& adapterDriver) {
  switch (type) {
    case 0: return "kvtsli";
    case 1: return "gnxnds";
    case 2: return "kvtstor";
    case 3: return "gnfc.solaris";
    case 4: return "gnfc.linux";
    case 5: return "gnfc.linux.8x";
    case 6:
    case 9: return adapterDriver.substr(0, kShortText) == "kvtfc" ? "kvtfc.solaris" : "kvrts.solaris";
    case 7: return "gnfc.vmware";
    case 8: return "gnfc.vmware.8x";
    case 11: return "kvtfcoe";
    case 12: return "kvtfc";
    case 13: return "gnfc.vmware.10x";
    case 14: return "gnfcoe";
    default: return "unknown";
  }
}

std::string DpvVersionText(uint32_t type, const std::string& version) {
  std::string kept;
  if (type == 4 || type == 5 || type == 7 || type == 8) {
    kept = Before(version, ';');
  } else {
    const size_t dash = version.find('-');
    kept = dash == std::string::npos ? version : version.substr(dash + 1);
  }
  return kept.substr(0, kShortText);
}

bool IsDpvDriverName(const std::string& name) {
  static constexpr const char* kNames[] = {
      "kvtsli",        "gnxnds",          "kvtstor",     "gnfc.solaris",  "gnfc.linux",     "gnfc.linux.8x",
      "gnfc.linux.80", "gnfc.linux.820",  "gnfc.linux.828", "kvtfc.solaris", "kvrts.solaris", "gnfc.vmware",
      "gnfc.vmware.8x", "kvtfcoe",        "kvtfc",       "gnfc.vmware.10x", "gnfcoe",        "unknown"};
  for (const char* known : kNames)
    if (name == known) return true;
  return false;
}

bool DpvDriverFits(uint32_t type, const std::string& fileDriver, const std::string& adapterDriver) {
  const auto oneOf = [&](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (fileDriver == n) return true;
    return false;
  };
  switch (type) {
    case 0: return oneOf({"kvtsli"});
    case 1: return oneOf({"gnxnds"});
    case 2: return oneOf({"kvtstor"});
    case 3: return oneOf({"gnfc.solaris"});
    case 4: return oneOf({"gnfc.linux"});
    case 5: return oneOf({"gnfc.linux.80", "gnfc.linux.820", "gnfc.linux.828"});
    case 6: {
      // The name before the first "." against as many leading characters
      // of the adapter's driver name.
      const std::string stem = Before(fileDriver, '.');
      return adapterDriver.substr(0, kShortText).compare(0, stem.size(), stem) == 0;
    }
    case 7: return oneOf({"gnfc.vmware"});
    case 8: return oneOf({"gnfc.vmware.8x"});
    case 11: return oneOf({"kvtfcoe", "kvtfc", "gnfcoe", "gnfc.solaris"});
    case 12: return oneOf({"kvtfc", "gnfcoe", "gnfc.solaris"});
    case 13: return oneOf({"gnfc.vmware.10x"});
    case 14: return oneOf({"gnfcoe", "gnfc.solaris"});
    default: return false;
  }
}

std::span<const CommandEntry> DriverConfigCommands() { return kDriverConfigCommands; }

}  // namespace portcmd::commands
