// Boot code and boot parameter commands: the port's boot code (or a NIC
// function's network boot) on or off, and the port's boot parameters in
// their x86 BIOS, EFI and OpenBoot forms, printed or changed one field at
// a time. Each takes the port first and works on this host or the h= host.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <span>
#include <string_view>

#include "cli/AdapterQueries.h"
#include "cli/Dispatch.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/Usage.h"
#include "cli/TextChecks.h"
#include "commands/AttributeValues.h"
#include "commands/Commands.h"
#include "commands/NumberArgs.h"

namespace portcmd::commands {

namespace {

constexpr uint16_t kAttrNetworkBootMethods = 0x250;
constexpr const char* kIncorrectCount = "\nERROR: Incorrect number of parameters\n\n";

constexpr const char* kEnableBootCodeUsage =
    "EnableBootCode <WWPN | NIC MAC address> <Flag> [NetworkBootMethod]\n  Flag: {E D}\n    E: Enable\n"
    "    D: Disable\n  NetworkBootMethod : Network boot method to be used by the NIC (PXE\n"
    "                      or iBFT). Allowed values may be found in the\n"
    "                      Available Network Boot Methods string displayed\n"
    "                      by the HbaAttributes command. This argument is\n"
    "                      not required for FC ports, and need only be\n"
    "                      specified when enabling network boot.\n\n";
constexpr const char* kGetBootParamsUsage =
    "GetBootParams <WWPN> <Type>\n    WWPN: World Wide Port Name of Object HBA\n    Type: { X86, EFI, OB }\n\n";
constexpr const char* kSetBootParamsUsage =
    "SetBootParam  <WWPN> <Type> <Param> <Value1> [BootDev <Value2>]\n"
    "    WWPN: World Wide Port Name of Object HBA\n    Type: { X86, EFI, OB }\n    Param:  Parameter Name\n"
    "    Value1: Parameter Value\n    Value2: Boot Device Entry Number: { 0 - 7 }\n\n" PORTCMD_BOOT_PARAMETER_LIST;

std::string Lowered(const char* text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// ---- enablebootcode --------------------------------------------------------------

int32_t PORTCMD_EnableBootCode(CommandArgs& args) {
  if (args.count < 2) {
    Out("%s", kIncorrectCount);
    Out("%s\n", kEnableBootCodeUsage);
    return -1;
  }
  const std::string flag = Lowered(args.args[1]);
  if (flag != "e" && flag != "d") {
    Out("\nERROR: PORTCMD_EnableBootCode: Invalid CtrlWord <%s>\n", args.args[1]);
    return -1;
  }
  const bool enable = flag == "e";
  Out(enable ? "\nEnable boot code for %s\n\n" : "\nDisable boot code for %s\n\n", args.args[0]);
  const RM_HostAddr host = GetHostHandle();
  AttributeBuffer attributes = AttributeBuffer::Allocate(4096);
  uint32_t size = attributes.capacity();
  int32_t status = attributes ? static_cast<int32_t>(RMCALL(RM_GetHBAAttributes)(host, args.port, attributes.list(), &size))
                              : 193;
  if (status != 0) {
    Out("\nERROR: PORTCMD_EnableBootCode: Unable to determine adapter type\n");
    PrintRmError(status);
    return status;
  }
  const AttributeValue methods = ReadAttribute(attributes.list(), kAttrNetworkBootMethods);
  const char* method = args.count >= 3 ? args.args[2] : nullptr;
  const std::string lowered = method != nullptr ? Lowered(method) : "";
  if (!methods.ok()) {  // a Fibre Channel port: its boot BIOS
    if (!enable && method != nullptr) {
      Out("\nERROR: PORTCMD_EnableBootCode: Invalid number of arguments\n");
      return static_cast<int32_t>(methods.status);
    }
    if (method != nullptr && lowered != "pxe") {
      Out("\nERROR: PORTCMD_EnableBootCode: Invalid Network Boot Method <%s>\n", method);
      return -1;
    }
    status = static_cast<int32_t>(RMCALL(RM_SetBootBiosState)(host, args.port, enable ? 1 : 0));
    if (status != 0) {
      Out("\nERROR: PORTCMD_EnableBootCode: RM_SetBootBiosState call failed (%d)\n", status);
      PrintRmError(status);
    }
    return status;
  }
  // A NIC function: its network boot. Both argument errors end like the
  // command's other argument errors.
  if (!enable && method != nullptr) {
    Out("\nERROR: PORTCMD_EnableBootCode: Invalid number of arguments\n");
    return -1;
  }
  if (enable && method == nullptr) {
    Out("\nERROR: PORTCMD_EnableBootCode: Boot method must be specified when enabling network boot\n");
    return -1;
  }
  const char* chosen = "PXE";
  if (method != nullptr) {
    if (lowered != "pxe" && lowered != "ibft") {
      Out("\nERROR: PORTCMD_EnableBootCode: Invalid Network Boot Method <%s>\n", method);
      return -1;
    }
    if (lowered == "ibft" && methods.text().find("iBFT") == std::string::npos) {
      Out("\nERROR: PORTCMD_EnableBootCode: Boot Method iBFT not supported on this adapter\n");
      return -1;
    }
    chosen = method;
  }
  status = static_cast<int32_t>(RMCALL(RM_SetNetbootParams)(host, args.port, enable ? 1 : 0, enable ? chosen : nullptr));
  if (status != 0) {
    Out("\nERROR: PORTCMD_EnableBootCode: RM_SetNetbootParams call failed (%d)\n", status);
    PrintRmError(status);
  }
  return status;
}

// ---- the boot records -----------------------------------------------------------

enum Form : int { kX86 = 1, kEfi = 2, kOb = 3, kX86Raw = 4, kEfiRaw = 5, kObRaw = 6, kX86Init = 7, kEfiInit = 8, kObInit = 9 };

int32_t ReadRecord(RM_HostAddr host, HBA_WWN port, int form, void* record) {
  switch (form) {
    case kX86: case kX86Raw:
      return static_cast<int32_t>(RMCALL(RM_GetBootParamsX86)(host, port, static_cast<BootParamsX86*>(record)));
    case kEfi: case kEfiRaw:
      return static_cast<int32_t>(RMCALL(RM_GetBootParamsEFI)(host, port, static_cast<BootParamsEFI*>(record)));
    default:
      return static_cast<int32_t>(RMCALL(RM_GetBootParamsOB)(host, port, static_cast<BootParamsOB*>(record)));
  }
}

int32_t WriteRecord(RM_HostAddr host, HBA_WWN port, int form, const void* record) {
  switch (form) {
    case kX86: case kX86Init:
      return static_cast<int32_t>(RMCALL(RM_SetBootParamsX86)(host, port, static_cast<const BootParamsX86*>(record)));
    case kEfi: case kEfiInit:
      return static_cast<int32_t>(RMCALL(RM_SetBootParamsEFI)(host, port, static_cast<const BootParamsEFI*>(record)));
    default:
      return static_cast<int32_t>(RMCALL(RM_SetBootParamsOB)(host, port, static_cast<const BootParamsOB*>(record)));
  }
}

union AnyRecord {
  BootParamsX86 x86;
  BootParamsEFI efi;
  BootParamsOB ob;
};

// Texts printed after a value (three blanks, then the text; only the
// blanks for a value without one).
struct ValueText {
  int32_t value;
  const char* text;
};
constexpr ValueText kFlagTexts[] = {{0, "Disabled"}, {1, "Enabled"}};
constexpr ValueText kSpeedTexts[] = {{0, "Auto"},    {1, "1 Gbps"},   {2, "2 Gbps"},  {4, "4 Gbps"},
                                     {8, "8 Gbps"},  {16, "16 Gbps"}, {32, "32 Gbps"}};
constexpr ValueText kTopologyTexts[] = {{0, "Auto, Loop First"}, {1, "Auto, PTP First"}, {2, "Loop"}, {3, "PTP"}};
constexpr ValueText kAutoScanTexts[] = {
    {0, "Disabled"}, {1, "First Device"}, {2, "First Lun 0 Device"}, {3, "First non-Lun 0 Device"}};
constexpr ValueText kTargetScanTexts[] = {
    {0, "Boot Path: NVRAM Targets"}, {1, "Boot Path: Discovered Targets"}, {2, "None"}};
constexpr ValueText kPathTexts[] = {{0, "FC"}, {1, "SCSI"}};
constexpr ValueText kTimerTexts[] = {{0, "None"}, {1, "50 ms"}, {2, "100 ms"}, {3, "200 ms"}};

template <size_t N>
void Line(const char* format, const BootParam& p, const ValueText (&texts)[N]) {
  Out(format, p.Value);
  Out("   ");
  for (const ValueText& t : texts)
    if (t.value == p.Value) Out("%s", t.text);
}

void PrintWwpn(const uint8_t* w) {
  for (int i = 0; i < 7; ++i) Out("%02x:", w[i]);
  Out("%02x", w[7]);
}

// The lines every form starts with.
template <class Record>
void PrintStandard(const Record& r, const char* speedFormat, bool portSetsSpeed) {
  Out("\nParameter Name         Value");
  Out("\n--------------         -----");
  Out("\n Standard Parameters");
  Line("\n  EnableAdapterBoot        %1d", r.EnableAdapterBoot, kFlagTexts);
  Line("\n  EnableBootFromSAN        %1d", r.EnableBootFromSAN, kFlagTexts);
  if (r.LinkSpeed.Value != -1 && !portSetsSpeed) Line(speedFormat, r.LinkSpeed, kSpeedTexts);
  if (r.Topology.Value != -1) Line("\n  Topology                 %1d", r.Topology, kTopologyTexts);
  Out("\n Advanced Parameters");
}

void PrintAlpa(const BootParam& p) {
  if (p.Value != -1) Out("\n  DefaultAlpa           0x%02X", static_cast<unsigned>(p.Value));
}

void PrintX86(const BootParamsX86& r, bool portSetsSpeed) {
  PrintStandard(r, "\n  LinkSpeed               %2d", portSetsSpeed);
  Line("\n  AutoBootSectorEnable     %1d", r.AutoBootSectorEnable, kFlagTexts);
  Line("\n  AutoScan                 %1d", r.AutoScan, kAutoScanTexts);
  PrintAlpa(r.DefaultAlpa);
  Line("\n  EDD30Enable              %1d", r.EDD30Enable, kFlagTexts);
  Line("\n  EnvVarEnable             %1d", r.EnvVarEnable, kFlagTexts);
  Line("\n  PlogiRetryTimer          %1d", r.PlogiRetryTimer, kTimerTexts);
  Line("\n  SpinupDelayEnable        %1d", r.SpinupDelayEnable, kFlagTexts);
  Line("\n  StartUnitCommandEnable   %1d", r.StartUnitCommandEnable, kFlagTexts);
  Out("\n Boot Device Parameters");
  Out("\n  Entry  Lun    D_ID        TargetWwpn");
  Out("\n  -----  ---  ------  -----------------------");
  for (int i = 0; i < BOOT_DEVICE_COUNT; ++i) {
    const BootDeviceX86& d = r.BootDevices[i];
    Out("\n      %1d  %03d  %06X  ", i, static_cast<int>(d.LUN), d.D_ID);
    PrintWwpn(d.TargetWwpn);
  }
}

// A LUN of 256 or more switches the whole table to the wide format.
void PrintEfi(const BootParamsEFI& r, bool portSetsSpeed) {
  PrintStandard(r, "\n  LinkSpeed                %1d", portSetsSpeed);
  Line("\n  BootTargetScan           %1d", r.BootTargetScan, kTargetScanTexts);
  PrintAlpa(r.DefaultAlpa);
  Line("\n  DevicePathSelection      %1d", r.DevicePathSelection, kPathTexts);
  Out("\n  MaxLunsPerTarget      %4d", r.MaxLunsPerTarget.Value);
  Line("\n  PlogiRetryTimer          %1d", r.PlogiRetryTimer, kTimerTexts);
  Out("\n  ResetDelayTimer        %3d", r.ResetDelayTimer.Value);
  Out("\n Boot Device Parameters");
  bool narrow = true;
  for (const BootDeviceEFI& d : r.BootDevices) narrow = narrow && d.LUN < 256;
  if (narrow) {
    Out("\n  Entry  Lun    D_ID        TargetWwpn");
    Out("\n  -----  ---  ------  -----------------------");
  } else {
    Out("\n  Entry       Lun    D_ID        TargetWwpn");
    Out("\n  -----  --------  ------  -----------------------");
  }
  for (int i = 0; i < BOOT_DEVICE_COUNT; ++i) {
    const BootDeviceEFI& d = r.BootDevices[i];
    Out("\n      %1d", i);
    Out(narrow ? "  %03lld" : "  %08lld", static_cast<long long>(d.LUN));
    Out("  %06X  ", d.D_ID);
    PrintWwpn(d.TargetWwpn);
  }
}

void PrintOb(const BootParamsOB& r, bool portSetsSpeed) {
  PrintStandard(r, "\n  LinkSpeed                %1d", portSetsSpeed);
  PrintAlpa(r.DefaultAlpa);
  Out("\n  PlogiRetryTimer          %1d", r.PlogiRetryTimer.Value);
  Line("\n  SfsFlag                  %1d", r.SfsFlag, kFlagTexts);
  Out("\n Boot Device Parameters");
  Out("\n  TargetId                       %04d", static_cast<int>(r.TargetId));
  Out("\n  Lun(8)                          %3d", static_cast<int>(r.Lun8));
  Out("\n  Lun(64)            %16lld", static_cast<long long>(r.Lun64));
  Out("\n  D_ID                       0x%06X", r.D_ID);
  Out("\n  TargetWwpn  ");
  PrintWwpn(r.TargetWwpn);
}

int FormByPrefix(const std::string& type, std::initializer_list<std::pair<const char*, int>> forms) {
  for (const auto& [prefix, form] : forms)
    if (StartsWith(type, prefix)) return form;
  return 0;
}

int32_t PORTCMD_GetBootParams(CommandArgs& args) {
  if (args.count != 2) {
    Out("%s", kIncorrectCount);
    Out("%s", kGetBootParamsUsage);
    return 1;
  }
  const RM_HostAddr host = GetHostHandle();
  const int form = FormByPrefix(Lowered(args.args[1]), {{"x86raw", kX86Raw}, {"efiraw", kEfiRaw}, {"obraw", kObRaw},
                                                        {"x86", kX86}, {"efi", kEfi}, {"ob", kOb}});
  if (form == 0) {
    Out("\nERROR: Bad Type\n\n");
    Out("%s", kGetBootParamsUsage);
    return 1;
  }
  AnyRecord record{};
  const int32_t status = ReadRecord(host, args.port, form, form <= kOb ? &record : nullptr);
  if (status != 0) {
    Out("\n\nPORTCMD_GetBootParams: Error\n");
    PrintRmError(status);
    return status;
  }
  Out("\n\nPORTCMD_GetBootParams: Success\n");
  uint32_t portSetsSpeed = 0;
  getCFLSSupport(args.port, &portSetsSpeed);
  if (form == kX86) PrintX86(record.x86, portSetsSpeed != 0);
  if (form == kEfi) PrintEfi(record.efi, portSetsSpeed != 0);
  if (form == kOb) PrintOb(record.ob, portSetsSpeed != 0);
  return 0;
}

// ---- setbootparams --------------------------------------------------------------

enum ParamId : int {
  kAutoScan = 1, kAutoBootSector = 2, kBootTargetScan = 3, kDefaultAlpa = 4, kDevicePath = 5, kEdd30 = 6,
  kEnableAdapterBoot = 7, kEnableBootFromSan = 8, kEnvVar = 9, kLinkSpeed = 10, kMaxLuns = 11, kPlogiRetry = 12,
  kResetDelay = 13, kSfsFlag = 14, kSpinupDelay = 15, kStartUnit = 16, kTopology = 17, kDid = 18, kLun = 19,
  kTargetWwpn = 20, kTargetId = 21,
};

struct ParamRow {
  int id;
  const char* name;
  bool adapter;  // else a boot-device parameter
};

constexpr ParamRow kParams[] = {
    {kEnableAdapterBoot, "enableadapterboot", true}, {kEnableBootFromSan, "enablebootfromsan", true},
    {kLinkSpeed, "linkspeed", true},                 {kTopology, "topology", true},
    {kAutoBootSector, "autobootsectorenable", true}, {kAutoScan, "autoscan", true},
    {kBootTargetScan, "boottargetscan", true},       {kDefaultAlpa, "defaultalpa", true},
    {kDevicePath, "devicepathselection", true},      {kEdd30, "edd30enable", true},
    {kEnvVar, "envvarenable", true},                 {kMaxLuns, "maxlunspertarget", true},
    {kPlogiRetry, "plogiretrytimer", true},          {kResetDelay, "resetdelaytimer", true},
    {kSfsFlag, "sfsflag", true},                     {kSpinupDelay, "spinupdelayenable", true},
    {kStartUnit, "startunitcommandenable", true},    {kDid, "d_id", false},
    {kLun, "lun", false},                            {kTargetWwpn, "targetwwpn", false},
    {kTargetId, "targetid", false},
};

// The parameters each form's table holds, in the table's order.
std::span<const int> FormIds(int form) {
  static constexpr int kX86Ids[] = {7, 8, 10, 17, 2, 1, 4, 6, 9, 12, 15, 16, 18, 19, 20, 21};
  static constexpr int kEfiIds[] = {7, 8, 10, 17, 3, 4, 5, 11, 12, 13, 18, 19, 20, 21};
  static constexpr int kObIds[] = {7, 8, 10, 17, 4, 12, 14, 18, 19, 20, 21};
  if (form == kX86) return kX86Ids;
  if (form == kEfi) return kEfiIds;
  return kObIds;
}

bool FormHas(int form, int id) {
  for (int i : FormIds(form))
    if (i == id) return true;
  return false;
}

// The first row of the form's table whose name begins the parameter text.
const ParamRow* FindParam(int form, const std::string& text) {
  for (int id : FormIds(form))
    for (const ParamRow& row : kParams)
      if (row.id == id && StartsWith(text, row.name)) return &row;
  return nullptr;
}

int32_t Refuse(const char* line) {
  Out("%s", line);
  Out("%s", kSetBootParamsUsage);
  return 1;
}
int32_t BadParameterName() {
  Out("\nERROR: Bad Parameter Name\n\n");
  Out("Help BootParams [Param]\n\n");
  return 1;
}

struct BootChange {
  int form = 0;
  const ParamRow* param = nullptr;
};

int32_t CheckSetBootParamArgs(CommandArgs& args, RM_HostAddr* host, BootChange* change) {
  const int32_t count = args.count;
  if (count < 2) return Refuse(kIncorrectCount);
  for (int32_t i = 1; i < count; ++i)
    for (char* c = args.args[i]; *c != '\0'; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  const int form = FormByPrefix(args.args[1], {{"x86init", kX86Init}, {"efiinit", kEfiInit}, {"obinit", kObInit},
                                               {"x86", kX86}, {"efi", kEfi}, {"ob", kOb}});
  if (form == 0) return Refuse("\nERROR: Bad Type\n\n");
  change->form = form;
  if (form >= kX86Init) {
    if (count != 2) return Refuse(kIncorrectCount);
    *host = GetHostHandle();
    return 0;
  }
  if (form == kOb ? count != 4 : count != 4 && count != 6) return Refuse(kIncorrectCount);
  const ParamRow* param = FindParam(form, args.args[2]);
  if (param == nullptr) return BadParameterName();
  if (form != kOb && count != (param->adapter ? 4 : 6)) return Refuse(kIncorrectCount);
  const char* value = args.args[3];
  if (param->id != kTargetWwpn && !IsNumberText(value)) return Refuse("\nERROR: Bad Parameter Value\n\n");
  if (count == 6 && !IsNumberText(args.args[5])) return Refuse("\nERROR: Bad Parameter Value\n\n");
  if (param->id == kLun) {
    const unsigned long lun = std::strtoul(value, nullptr, 10);
    if ((form == kX86 && lun >= 256) || (form == kEfi && lun >= 65536)) return Refuse("\nERROR: Bad Parameter Value\n\n");
  }
  *host = GetHostHandle();
  uint32_t locked = 0;
  const int32_t feature = static_cast<int32_t>(RMCALL(RM_GetHBAFeature)(*host, args.port, kFeatureCnaFunction, &locked));
  if (feature == kStatusNotKorvatPort) {
    PrintRmError(feature);
    return feature;
  }
  if (feature == 0 && locked == 1 && param->id == kEnableAdapterBoot) {
    PrintRmError(kStatusHardwareNotSupported);
    return kStatusHardwareNotSupported;
  }
  if (count == 6) {
    if (!StartsWith(args.args[4], "bootdev")) return Refuse("\nERROR: Bad BootDev Token\n\n");
    if (std::strtoul(args.args[5], nullptr, 10) >= BOOT_DEVICE_COUNT) return Refuse("\nERROR: Bad Parameter Value\n\n");
  }
  change->param = param;
  return 0;
}

BootParam* AdapterField(AnyRecord& r, int form, int id) {
  if (form == kX86) {
    BootParamsX86& x = r.x86;
    switch (id) {
      case kEnableAdapterBoot: return &x.EnableAdapterBoot;
      case kEnableBootFromSan: return &x.EnableBootFromSAN;
      case kLinkSpeed: return &x.LinkSpeed;
      case kTopology: return &x.Topology;
      case kAutoBootSector: return &x.AutoBootSectorEnable;
      case kAutoScan: return &x.AutoScan;
      case kDefaultAlpa: return &x.DefaultAlpa;
      case kEdd30: return &x.EDD30Enable;
      case kEnvVar: return &x.EnvVarEnable;
      case kPlogiRetry: return &x.PlogiRetryTimer;
      case kSpinupDelay: return &x.SpinupDelayEnable;
      case kStartUnit: return &x.StartUnitCommandEnable;
      default: return nullptr;
    }
  }
  if (form == kEfi) {
    BootParamsEFI& e = r.efi;
    switch (id) {
      case kEnableAdapterBoot: return &e.EnableAdapterBoot;
      case kEnableBootFromSan: return &e.EnableBootFromSAN;
      case kLinkSpeed: return &e.LinkSpeed;
      case kTopology: return &e.Topology;
      case kBootTargetScan: return &e.BootTargetScan;
      case kDefaultAlpa: return &e.DefaultAlpa;
      case kDevicePath: return &e.DevicePathSelection;
      case kMaxLuns: return &e.MaxLunsPerTarget;
      case kPlogiRetry: return &e.PlogiRetryTimer;
      case kResetDelay: return &e.ResetDelayTimer;
      default: return nullptr;
    }
  }
  BootParamsOB& o = r.ob;
  switch (id) {
    case kEnableAdapterBoot: return &o.EnableAdapterBoot;
    case kEnableBootFromSan: return &o.EnableBootFromSAN;
    case kLinkSpeed: return &o.LinkSpeed;
    case kTopology: return &o.Topology;
    case kDefaultAlpa: return &o.DefaultAlpa;
    case kPlogiRetry: return &o.PlogiRetryTimer;
    case kSfsFlag: return &o.SfsFlag;
    default: return nullptr;
  }
}

// defaultalpa and d_id also take hexadecimal after 0x; the others read
// the decimal digits only.
// A number past 32 bits reads as the nearer end of the 32-bit range, so it
// never wraps into a value the record's checks would take; only the
// OpenBoot and EFI LUNs are wider.
int64_t ValueOf(int id, const char* text) {
  if ((id == kDefaultAlpa || id == kDid) && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const unsigned long long hex = std::strtoull(text, nullptr, 16);
    return static_cast<uint32_t>(std::min<unsigned long long>(hex, UINT32_MAX));
  }
  if (id == kLun) return std::strtoll(text, nullptr, 10);
  return LeadingSigned32(text);
}

// 0, or 1 after printing why the value could not be stored.
int32_t StoreValue(AnyRecord& r, int form, int id, const char* text, uint32_t entry) {
  if (FormHas(form, id) && id < kDid) {
    AdapterField(r, form, id)->Value = static_cast<int32_t>(ValueOf(id, text));
    return 0;
  }
  HBA_WWN wwpn{};
  if (id == kTargetWwpn && !ParsePortId(text, &wwpn)) {
    Out("\nERROR: Bad Parameter Value\n\n");
    return 1;
  }
  const int64_t value = id == kTargetWwpn ? 0 : ValueOf(id, text);
  if (form == kOb) {
    BootParamsOB& o = r.ob;
    switch (id) {
      case kDid: o.D_ID = static_cast<uint32_t>(value); return 0;
      case kLun:
        if (value >= 256) o.Lun64 = static_cast<uint64_t>(value);
        else o.Lun8 = static_cast<uint32_t>(value);
        return 0;
      case kTargetWwpn: std::memcpy(o.TargetWwpn, wwpn.wwn, 8); return 0;
      case kTargetId: o.TargetId = static_cast<uint32_t>(value); return 0;
      default: return BadParameterName();
    }
  }
  uint8_t* name = form == kX86 ? r.x86.BootDevices[entry].TargetWwpn : r.efi.BootDevices[entry].TargetWwpn;
  switch (id) {
    case kDid:
      (form == kX86 ? r.x86.BootDevices[entry].D_ID : r.efi.BootDevices[entry].D_ID) = static_cast<uint32_t>(value);
      return 0;
    case kLun:
      if (form == kX86)
        r.x86.BootDevices[entry].LUN = static_cast<uint32_t>(value);
      else
        r.efi.BootDevices[entry].LUN = static_cast<uint64_t>(value);
      return 0;
    case kTargetWwpn: std::memcpy(name, wwpn.wwn, 8); return 0;
    default: return BadParameterName();  // targetid: OpenBoot only
  }
}

int32_t PORTCMD_SetBootParam(CommandArgs& args) {
  RM_HostAddr host{};
  BootChange change;
  if (const int32_t status = CheckSetBootParamArgs(args, &host, &change); status != 0) return status;
  if (change.param != nullptr && change.param->id == kTopology) {
    uint32_t fixed = 0;
    if (RMCALL(RM_GetHBAFeature)(host, args.port, kFeatureKorsitG6, &fixed) == 0 && fixed == 1) {
      Out("\nERROR: PORTCMD_SetBootParam: Topology cannot be modified on specified adapter\n");
      return kStatusInvalidArgument;
    }
  }
  if (change.param != nullptr && change.param->id == kLinkSpeed) {
    uint32_t portSetsSpeed = 0;
    getCFLSSupport(args.port, &portSetsSpeed);
    if (portSetsSpeed != 0) {
      Out("\nERROR: Bad parameter name. Link speed must be set using\n");
      Out("the SetPortSpeed command.\n");
      return kStatusInvalidArgument;
    }
  }
  if (change.form >= kX86Init) {
    const int32_t status = WriteRecord(host, args.port, change.form, nullptr);
    if (status != 0) {
      Out("\n\nPORTCMD_SetBootParam: Error\n");
      PrintRmError(status);
    }
    return status;
  }
  AnyRecord record{};
  if (const int32_t status = ReadRecord(host, args.port, change.form, &record); status != 0) {
    Out("\n\nPORTCMD_SetBootParam: Error\n");
    PrintRmError(status);
    return status;
  }
  uint32_t entry = 0;
  if (args.count == 6) {
    entry = static_cast<uint32_t>(std::strtoul(args.args[5], nullptr, 10));
    if (entry > 7) return 1;
  }
  if (StoreValue(record, change.form, change.param->id, args.args[3], entry) != 0) return 1;
  const int32_t status = WriteRecord(host, args.port, change.form, &record);
  if (status != 0) {
    PrintRmError(status);
    return status;
  }
  Out("\n\nPORTCMD_SetBootParam: Success\n");
  return 0;
}

constexpr CommandEntry kBootCommands[] = {
    {"enablebootcode", 8, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_EnableBootCode,
     "EnableBootCode <WWPN | NIC MAC address> <Flag> [NetworkBootMethod]\n"},
    {"getbootparams", 8, 2, kNoLimit, kPortArg, PORTCMD_GetBootParams, "GetBootParams <WWPN> <Type>\n"},
    {"setbootbios", 8, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_EnableBootCode,
     "EnableBootCode <WWPN | NIC MAC address> <Flag> [NetworkBootMethod]\n"},
    {"setbootparams", 8, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_SetBootParam, kSetBootParamsUsage},
};

}  // namespace

std::span<const CommandEntry> BootCommands() { return kBootCommands; }

}  // namespace portcmd::commands
