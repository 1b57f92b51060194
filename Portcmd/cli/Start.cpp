#include "cli/Start.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Settings.h"
#include "cli/CimCredentials.h"
#include "cli/CommandTable.h"
#include "cli/Dispatch.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/Secrets.h"
#include "cli/TextChecks.h"
#include "cli/Usage.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/text.h"

namespace portcmd {

namespace {

constexpr uint16_t kLowestPort = 1024;
constexpr uint16_t kHighestPort = 65535;
constexpr size_t kMaxSecureUser = 31;
constexpr size_t kMaxSecurePassword = 63;

// Command words admitted for a CIM host: the lower-cased word must begin
// with one of these.
constexpr const char* kCimCommandPrefixes[] = {
    "addhost",     "alln",         "changewwn",    "deleted",        "down",
    "dport",       "dump",         "echotest",     "enablebo",       "fecen",
    "getadvance",  "getbeacon",    "getbrightway", "getdcb",         "getdriverparams",
    "getdumpdir",  "getdumpfile",  "getfcf",       "getfip",         "getlunbwayc",
    "getlunl",     "getoaslunlis", "getpginfo",    "getret",         "getvpd",
    "getwwncap",   "getxcv",       "hbaatt",       "help",           "listh",
    "listvports",  "loadli",       "loopback",     "pcidata",        "porta",
    "ports",       "posttest",     "readwwn",      "removeh",        "reset",
    "restorewwn",  "rev",          "serv",         "setadvanceddumps", "setadvanceddumpt",
    "setbeacon",   "setbrightway", "setcnapgbw",   "setdcbpar",      "setdcbpri",
    "setdebugtraces", "setdriverparam", "setdumpdir", "setfip",      "setlunbwayc",
    "setoaslunsta", "setpfcthr",   "setpgbw",      "setportenable",  "setportspeed",
    "setret",      "sriovenable",  "targetm",      "ver",            "vporttargets",
};

bool StartsWithOption(const char* argument, char option) {
  return (argument[0] == option || argument[0] == option - 'a' + 'A') && argument[1] == '=';
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void RemoveArgument(int& argc, char** argv, int index) {
  for (int i = index; i < argc - 1; ++i) argv[i] = argv[i + 1];
  --argc;
  argv[argc] = nullptr;
}

bool AdmittedForCim(const std::string& word) {
  for (const char* prefix : kCimCommandPrefixes) {
    if (StartsWith(word, prefix)) return true;
  }
  return false;
}

// Ends the start early: the library is left first where the start says so.
int Leave(int code) {
  RMCALL(RM_ExitLib)();
  return code;
}

// ParsePortOption: 0 and the port, or the exit code 4 (message printed).
int ParsePortOption(const char* text, uint16_t* port) {
  if (*text == '\0') {
    Out("\nERROR: No port number specified\n");
    return 4;
  }
  char* end = nullptr;
  unsigned long value = (text[0] >= '0' && text[0] <= '9') ? std::strtoul(text, &end, 0) : 0;
  if (!end || *end != '\0' || value < kLowestPort || value > kHighestPort) {
    Out("\nERROR: Bad port number specified (must be between %d and %d)\n", kLowestPort, kHighestPort);
    return 4;
  }
  *port = static_cast<uint16_t>(value);
  return 0;
}

// The host text of h= (changed in place: brackets and port removed);
// 0, or the exit code 4.
int ParseHostOption(std::string* host) {
  std::string text = *host;
  if (IsIPv6Text(text)) {
    *host = NormalizeIPv6Text(text);
    return 0;
  }
  if (!text.empty() && text[0] == '[') {
    if (text.find('.') != std::string::npos) {
      Out("\nERROR: Bad IP address specified\n");
      return 4;
    }
    size_t close = text.find(']');
    if (close == std::string::npos) {
      Out("\nERROR: Bad IPv6 address specified - missing ']'\n");
      return 4;
    }
    std::string address = text.substr(1, close - 1);
    if (address.size() < 4 || address.find(':') == std::string::npos) {
      Out("\nERROR: Bad IP address specified\n");
      return 4;
    }
    if (close + 1 < text.size()) {
      // Only ":port" may follow the address; anything else (a port without
      // its colon) would be dropped and the default port taken.
      if (text[close + 1] != ':') {
        Out("\nERROR: Bad IP address specified\n");
        return 4;
      }
      if (int code = ParsePortOption(text.c_str() + close + 2, &Run().targetPort); code != 0) return code;
    }
    *host = NormalizeIPv6Text(address);
    return 0;
  }
  size_t colon = text.find(':');
  if (colon != std::string::npos) {
    if (int code = ParsePortOption(text.c_str() + colon + 1, &Run().targetPort); code != 0) return code;
    text.resize(colon);
  }
  *host = text;
  return 0;
}

uint16_t DefaultCimPort() {
  uint16_t saved = Run().targetPort;
  if (ReadDefaultCimPort() != 0) return kCimPort;
  uint16_t port = Run().targetPort;
  Run().targetPort = saved;
  return port;
}

void SetModesFromPrivilege(uint32_t level) {
  RunState& run = Run();
  switch (level) {
    case 2: run.localOnly = false; run.readOnly = true; break;
    case 3: run.localOnly = true; run.readOnly = false; break;
    case 4: run.localOnly = false; run.readOnly = false; break;
    default: run.localOnly = true; run.readOnly = true; break;
  }
}

// m=sec: removes the option and the u= and p= that follow it, and logs the
// user in; the modes follow the user's privilege level.
int32_t SecureLogin(int& argc, char** argv) {
  // What was printed so far is out before the login, which may take a while.
  std::fflush(Con().out);
  if (!Run().secureMgmt) {
    Out("\nERROR: SVM Secure Management is not enabled on this host machine; 'm=sec' option not valid here.\n");
    return 4;
  }
  RemoveArgument(argc, argv, 1);
  std::string user;
  std::string password;
  if (argc > 1 && StartsWithOption(argv[1], 'u')) {
    user = argv[1] + 2;
    RemoveArgument(argc, argv, 1);
  }
  if (argc > 1 && StartsWithOption(argv[1], 'p')) {
    password = TakePasswordArgument(argv[1]);
    RemoveArgument(argc, argv, 1);
  }
  uint32_t level = 0;
  int32_t status = RMCALL(RM_AuthenticateUser)(user.c_str(), password.c_str(), &level);
  WipeText(password);
  if (status == 0) SetModesFromPrivilege(level);
  return status;
}

// The secure-management rules for the arguments before the command runs;
// 0, or the exit code.
int CheckSecureArguments(int argc, char** argv) {
  // The mode options and the command word are compared in lower case. The
  // command's own arguments keep what the user typed: a file name, a
  // description or a value would otherwise be changed (MyConfig.dpv saved
  // as myconfig.dpv), and every command reads its words in any case.
  bool commandWordSeen = false;
  for (int i = 1; i < argc - 1 && !commandWordSeen; ++i) {
    if (StartsWithOption(argv[i], 'u') || StartsWithOption(argv[i], 'p') || StartsWithOption(argv[i], 'n')) continue;
    commandWordSeen = !StartsWithOption(argv[i], 'm');
    for (char* c = argv[i]; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  bool secureOption = false;
  for (int i = 1; i < argc - 1; ++i) secureOption = secureOption || plat::iequals(argv[i], "m=sec");
  if (!secureOption) {
    if (IsAdministrator()) {
      Run().localOnly = true;
      Run().readOnly = false;
      return 0;
    }
    Out("\nERROR: Secure Management feature enabled.\n");
    Out("       Re-enter the command with proper credentials.\n");
    return Leave(181);
  }
  const char* user = nullptr;
  char* passwordArgument = nullptr;
  for (int i = 1; i < argc - 1; ++i) {
    if (!user && StartsWithOption(argv[i], 'u')) user = argv[i] + 2;
    if (!passwordArgument && StartsWithOption(argv[i], 'p')) passwordArgument = argv[i];
  }
  if (!user || !passwordArgument) {
    Out("\nERROR: A user name and password must be entered in conjunction with the m=sec\n");
    Out("        argument. Type 'portcmd help' to view the command format.\n");
    return Leave(181);
  }
  std::string password = TakePasswordArgument(passwordArgument);
  size_t userLength = std::strlen(user);
  bool bad = userLength == 0 || userLength > kMaxSecureUser || password.empty() || password.size() > kMaxSecurePassword;
  WipeText(password);
  if (bad) {
    Out("\nERROR: Invalid user name or password length.");
    Out("\n       The user name must be from 1 to %d characters in length.", static_cast<int>(kMaxSecureUser));
    Out("\n       The password must be from 1 to %d characters in length.\n", static_cast<int>(kMaxSecurePassword));
    return Leave(165);
  }
  return 0;
}

void CopyText(char* field, size_t capacity, const std::string& value) {
  size_t n = std::min(value.size(), capacity - 1);
  std::memset(field, 0, capacity);
  std::memcpy(field, value.data(), n);
}

// m=cim: the CIM host record of the target, registered in the library's
// CIM host table; 0 or the exit code.
int SetUpCim(int& argc, char** argv) {
  RunState& run = Run();
  run.cimMode = true;
  if (run.targetPort == core::kDefaultAgentPort) run.targetPort = kCimPort;
  RemoveArgument(argc, argv, 1);
  CIMCredentials& record = run.cim;
  struct Option {
    char letter;
    const char* key;
    char* field;
    size_t capacity;
  } options[] = {{'u', "username", record.UserName, sizeof record.UserName},
                 {'p', "password", record.Password, sizeof record.Password},
                 {'n', "namespace", record.NameSpace, sizeof record.NameSpace}};
  for (Option& option : options) {
    if (argc > 1 && StartsWithOption(argv[1], option.letter)) {
      std::string value = option.letter == 'p' ? TakePasswordArgument(argv[1]) : std::string(argv[1] + 2);
      CopyText(option.field, option.capacity, value);
      WipeText(value);
      RemoveArgument(argc, argv, 1);
    } else if (!run.targetHost || LookupCimHostCredentials(&record) != 0) {
      ReadCimCredentials(option.key, &record);
    }
  }
  if (run.targetPort != 0) record.PortNumber = run.targetPort;
  run.commandWord = argc > 1 ? Lower(argv[1], 255) : std::string();
  if (run.targetHost) {
    CopyText(record.IpAddress, sizeof record.IpAddress, *run.targetHost);
  } else if (StartsWith(run.commandWord, "addhost") || StartsWith(run.commandWord, "removeh")) {
    CopyText(record.IpAddress, sizeof record.IpAddress, argc > 2 ? argv[2] : "");
    CopyText(record.HostName, sizeof record.HostName, " ");
  } else {
    CopyText(record.HostName, sizeof record.HostName, "localhost");
    CopyText(record.IpAddress, sizeof record.IpAddress, kImpliedLocalAgent);
    record.PortNumber = run.targetPort;
  }
  int32_t status = RMCALL(RM_HandleCimHostEntry)(&record, RM_CIM_ENTRY_ADD);
  // The library keeps its own copy; ours is not needed any more.
  explicit_bzero(record.Password, sizeof record.Password);
  if (status != 0) {
    Out("RM_HandleCimHostEntry call failed\n");
    return Leave(-1);
  }
  if (!AdmittedForCim(run.commandWord)) {
    Out("\nThis command is currently not supported via the CIM interface.\n");
    return Leave(2);
  }
  return 0;
}

// Steps between the library start and the dispatch; the exit code.
int StartAndDispatch(int argc, char** argv) {
  RunState& run = Run();
  if (argc < 2) {
    Out("No command specified!\n");
    PrintUsage();
    return 0;
  }
  run.commandWord = Lower(argv[1], 255);
  SortCommandTable();

  int32_t start = RMCALL(RM_InitLib)();
  if (start == 65) {
    Out("\nERROR: Must be Administrator to run this application in unsecure mode.\n");
    return 65;
  }
  if (start == 200) {
    Out("\nERROR: Failed to retrieve secure management settings.");
    Out("\n       To fix this problem, re-install Solvanta Manager.");
    if (!IsAdministrator()) {
      Out("\n\n       Only the Administrator may run Portcmd in this state. Exiting.\n");
      return Leave(65);
    }
    Out("\n\n       Defaulting operation to unsecure local, read-only capabilities.\n");
    run.localOnly = true;
    run.readOnly = true;
    run.secureMgmt = false;
  } else if (start == 0) {
    run.inVirtualMachine = RMCALL(RM_RunningInVM)() != 0;
    if (run.inVirtualMachine && !IsAdministrator()) {
      Out("\nERROR: Must be Administrator to run this application on a virtual machine.\n\n");
      return 65;
    }
    uint32_t mode = 0;
    if (!run.inVirtualMachine) RMCALL(RM_GetSecureMgmtConfig)(&mode);
    run.secureMgmt = mode == 1;
    if (run.secureMgmt) {
      run.localOnly = false;
      run.readOnly = false;
      // Commands go to this host's agent: on the port it serves on.
      ReadAgentPortSetting();
    } else if (ReadOperatingSettings() != 0) {
      Out("\nERROR: retrieving operating settings.");
      Out("\n       Reinstall Solvanta Manager to fix this problem.");
      Out("\n\n       Defaulting operation to local, read-only capabilities.\n\n");
      run.localOnly = true;
      run.readOnly = true;
    }
  }
  RMCALL(RM_LoadKvtSecLibrary)();

  if (StartsWithOption(argv[1], 'h')) {
    if (run.localOnly && !run.secureMgmt) {
      Out("\nERROR: The CLI on this host can only manage local adapters.\n");
      Out("       h= operation not supported in 'local only' mode.\n");
      return Leave(2);
    }
    if (argc < 3) {
      Out("\nERROR: Command not specified\n");
      return Leave(4);
    }
    bool cimNext = StartsWith(Lower(argv[2]), "m=cim");
    run.targetPort = cimNext ? DefaultCimPort() : core::kDefaultAgentPort;
    std::string host = argv[1] + 2;
    if (int code = ParseHostOption(&host); code != 0) return Leave(code);
    RM_HostAddrV2 record{};
    int32_t status;
    if (cimNext) {
      host = NormalizeIPv6Text(host);
      status = RMCALL(RM_RemoteCimHostAddrV2)(host.c_str(), run.targetPort, &record);
    } else {
      status = RMCALL(RM_RemoteOOBHostAddrV2)(host.c_str(), run.targetPort, &record);
    }
    if (status != 0) {
      Out("\nERROR: Invalid IP address or host name specified\n");
      return Leave(4);
    }
    run.targetHost = host;
    RemoveArgument(argc, argv, 1);
    run.commandWord = Lower(argv[1], 255);
  }

  if (run.secureMgmt && !StartsWith(run.commandWord, "help")) {
    if (int code = CheckSecureArguments(argc, argv); code != 0) return code;
  }

  bool cimOption = StartsWith(Lower(argv[1]), "m=cim");
  if (!run.targetHost) {
    if (!cimOption) {
      if (run.targetPort == 0) run.targetPort = core::kDefaultAgentPort;
    } else {
      run.targetPort = DefaultCimPort();
    }
  }

  if (StartsWithOption(argv[1], 'm')) {
    std::string value = Lower(argv[1], 5);
    if (value == "m=sec") {
      int32_t status = SecureLogin(argc, argv);
      if (status != 0) {
        Out("\nERROR: User authorization error.\n");
        PrintRmError(status);
        return Leave(status);
      }
      if (run.targetHost && run.secureMgmt && run.localOnly) {
        Out("\nERROR: The provided credentials do not allow management of remote adapters.\n");
        Out("       The \"h=\" option is not allowed.\n");
        PrintRmError(181);
        return Leave(181);
      }
    } else if (value == "m=cim") {
      if (int code = SetUpCim(argc, argv); code != 0) return code;
    } else {
      Out("Invalid value of m. For CIM operations m=cim\n");
      return 4;
    }
  }

  if (run.secureMgmt && !run.targetHost && !run.cimMode) run.targetHost = kImpliedLocalAgent;

  int32_t result = DispatchCommand(argc, argv);
  RMCALL(RM_ExitLib)();
  RMCALL(RM_CloseKvtSecLibrary)();
  return result;
}

}  // namespace

int32_t IsAdministrator() { return plat::isAdministrator() ? 1 : 0; }

void ReadAgentPortSetting() {
  // The agent's rule: a port out of range is the default port (and a warning).
  const core::SettingValue<uint32_t> port = core::ReadDword(core::Setting::AgentPort);
  if (port.present()) Run().targetPort = static_cast<uint16_t>(port.value);
}

int ReadOperatingSettings() {
  using namespace plat::reg;
  RunState& run = Run();
  // The key is opened for all access and created when missing.
  Key key;
  if (createKey(Hive::LocalMachine, plat::kProductKey, kAllAccess, key) != 0) return 199;
  key.close();
  run.localOnly = true;
  run.readOnly = false;
  const core::SettingValue<uint32_t> localOnly = core::ReadDword(core::Setting::LocalModeOnly);
  if (localOnly.unreadable) return 199;
  if (localOnly.value == 0) run.localOnly = false;
  const core::SettingValue<uint32_t> readOnly = core::ReadDword(core::Setting::ReadOnly);
  if (readOnly.unreadable) return 199;
  if (readOnly.value != 0) run.readOnly = true;
  ReadAgentPortSetting();
  if (run.inVirtualMachine) {
    run.localOnly = true;
    run.readOnly = true;
  }
  return 0;
}

int CliMain(int argc, char** argv) {
  // First of all: no password stays in the command line while the library
  // loads, nor on a path that ends early.
  ProtectPasswordArguments(argc, argv);
  // Passwords are read from the console's input too ("p=-", shell lines):
  // unbuffered, no copy of them waits in a buffer of the C library after
  // use (nor goes back to the heap with it when the stream closes).
  std::setvbuf(Con().in, nullptr, _IONBF, 0);
  ResetRunState();
  int code;
  try {
    code = StartAndDispatch(argc, argv);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  ForgetPasswords();
  std::fflush(Con().out);
  return code;
}

}  // namespace portcmd
