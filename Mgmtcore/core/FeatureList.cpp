/*
 * Answers feature queries for local ports from one record per board, gathered once from the
 * driver, PCI, VPD and adapter data. The first query runs InitFeatureList, which builds the
 * records inside a registry update and groups them into adapters and multi-ASIC containers. A
 * query is then answered by a list-wide value, a per-port switch, the converged-adapter manager or
 * the record's cache, in that order. lock_ covers building and releasing the records,
 * managerMutex_ the manager pointer and its live count, and CreationMutex lets one manager
 * creation or release run at a time.
 */
#include "core/FeatureList.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "access/MiniportBoards.h"
#include "access/MiniportRequests.h"
#include "access/PciConfig.h"
#include "access/SliConfig.h"
#include "access/ZdlCalls.h"
#include "adapterid/FamilyTests.h"
#include "core/LocalAdapterTable.h"
#include "core/ModelServices.h"
#include "base/RmSettings.h"
#include "core/Vpd.h"
#include "plat/devfeatures.h"
#include "plat/handles.h"
#include "plat/paths.h"
#include "plat/text.h"

namespace core {
namespace {

constexpr uint32_t kBoardInfoRecords = 256;
constexpr uint32_t kBoardInfoWords = sizeof(ZDL_BrdInfo) / 4;
constexpr uint32_t kDefaultWwnRegion = 32;
constexpr uint32_t kDefaultWwnBytes = 1000;
constexpr uint32_t kAdapterInfoSize = 616;
constexpr uint32_t kAdapterInfoModelOffset = 260;

// Serial numbers that stand for "none".
constexpr const char* kNoSerial[] = {"Not Available", "not available", "na", "NA", "n/a", "N/A"};

// The static is made on first use, so a factory can be set during static initialisation too.
// Access it only under FactoryMutex.
CnaManagerFactory& Factory() {
  static CnaManagerFactory factory;
  return factory;
}
std::mutex& FactoryMutex() {
  static std::mutex mu;
  return mu;
}

std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
  return text;
}

std::string WwnText(const uint8_t* w) {
  char text[32];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", w[0], w[1], w[2], w[3], w[4], w[5],
                w[6], w[7]);
  return text;
}

// The comparison is exact and case-sensitive, and an empty serial counts as none.
bool IsNoSerial(const std::string& serial) {
  if (serial.empty()) return true;
  for (const char* s : kNoSerial)
    if (serial == s) return true;
  return false;
}

// A port name from one character of the adapter's port-name string.
int32_t PortNameFromCharacter(uint8_t c, int32_t portNumber) {
  // Letters give their character code and digits their value: 'A' gives 65 and '2' gives 2. Other
  // characters, such as the zero of an unread name, fall back to the port number.
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return c;
  if (c >= '0' && c <= '9') return c - '0';
  return portNumber;
}

uint32_t CurrentThread() { return plat::currentThreadId(); }

}  // namespace

// A null pointer gives the all-zero name; otherwise eight bytes must be readable.
Wwn ToWwn(const uint8_t* bytes) {
  Wwn w{};
  if (bytes != nullptr) std::memcpy(w.data(), bytes, 8);
  return w;
}

// Only stores the factory. A manager that already exists stays in use until CreateCnaManager is
// called with recreate.
void SetCnaManagerFactory(CnaManagerFactory factory) {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  Factory() = std::move(factory);
}

CKvtFeatureList& FeatureList() {
  static CKvtFeatureList list;
  return list;
}

// Returns the first of two adjacent texts; the second starts kNodaVersionTextBytes further on.
char* GetNodaVersionBuffer() {
  static char versions[2][kNodaVersionTextBytes] = {};
  return versions[0];
}

// The code is the table position plus one, so "CX4_10GB_TYPE" is 1 and "QSFP_TYPE" is 11, with 0
// for null or unknown text. Reordering the table would change the codes.
uint32_t GetMediaTypeCode(const char* text) {
  static constexpr const char* kTypes[] = {
      "CX4_10GB_TYPE", "XFP_10GB_TYPE",   "SFP_1GB_TYPE",    "SFP_PLUS_10GB_TYPE", "KR_10GB_TYPE", "KX4_10GB_TYPE",
      "BASET_10GB_TYPE", "BASET_1000_TYPE", "BASEX_1000_TYPE", "SGMII_TYPE",         "QSFP_TYPE",
  };
  if (text == nullptr) return 0;
  for (uint32_t i = 0; i < sizeof kTypes / sizeof kTypes[0]; ++i)
    if (std::strcmp(text, kTypes[i]) == 0) return i + 1;
  return 0;
}

// ---- construction and destruction -------------------------------------------

CKvtFeatureList::CKvtFeatureList() { ChooseSideLog(); }

// A null log_ means that tracing is off, and writers test it first. The paths are set even then,
// because cnaLogPath_ is handed to the manager factory.
void CKvtFeatureList::ChooseSideLog() {
  log_.reset();
  logPath_.clear();
  cnaLogPath_.clear();
  char16_t folder[256] = {};
  if (GetAppInstallDirW(folder, 256) != kInstallDirOk) return;
  const std::u16string base(folder);
  const std::string narrow = plat::toUtf8(base);
  // The file names are appended directly, so the folder text has to end with its separator.
  logPath_ = plat::hostPath(narrow + "featuremgmt.log");
  cnaLogPath_ = plat::hostPath(narrow + "cnaboardmgmt.log");
  if (!SideLogEnabled(plat::hostPath(narrow + "Common\\RM.INI"))) return;
  auto log = std::make_unique<TraceLogFile>(logPath_);
  if (!log->IsOpen()) return;
  log->WriteHeader("HBA Feature Management");
  log_ = std::move(log);
}

CKvtFeatureList::~CKvtFeatureList() {
  ClearRecords();
  log_.reset();
  std::shared_ptr<CnaManager> manager;
  {
    std::lock_guard<std::mutex> lock(managerMutex_);
    manager = std::move(manager_);
  }
  manager.reset();  // its deleter takes managerMutex_
}

// Adapters and containers are owned through bare pointers and deleted here. Records are shared
// with the registry's slots, so clearing ownedRecords_ gives up only this list's share. It takes
// no lock itself; Release calls it with lock_ held.
void CKvtFeatureList::ClearRecords() {
  records_.clear();
  ownedRecords_.clear();
  for (auto& [serial, container] : containers_) delete container;
  containers_.clear();
  for (HbaAdapter* a : adapters_) delete a;
  adapters_.clear();
  subLists_.clear();
  adapterCount_ = 0;
  tag35_ = tag36_ = tag444_ = 0;
  virtualNicSeen_.store(0);
}

void CKvtFeatureList::Release() {
  std::lock_guard<std::mutex> creating(CreationMutex());
  // The manager goes first, while lock_ is still free, so that waiting for its users cannot block
  // one that needs lock_.
  DropManager();
  std::lock_guard<CKvtThreadLock> guard(lock_);
  ClearRecords();
}

// ---- initialisation ---------------------------------------------------------

bool CKvtFeatureList::IsInitialized() const { return boards::Current()->recordsBuilt; }

void CKvtFeatureList::InitFeatureList() {
  // The initialising thread itself may come back here (a lookup it makes
  // asks a feature); it has nothing to wait for.
  if (initializing_.load() && initThread_.load() == CurrentThread()) return;
  // Until the local adapter table is built there is nothing to describe;
  // building now would fix an empty list for the life of the process.
  if (!IsBoardNumberMapBuilt()) return;
  if (IsInitialized()) return;
  // The records go into the registry's next table, published when the
  // build returns; a second caller waits for the registry's build and then
  // finds them built.
  boards::Update([this](boards::Table& t) {
    // The registry's update is entered first and lock_ taken second. Code that held lock_ while
    // calling boards::Update could deadlock with this.
    std::lock_guard<CKvtThreadLock> guard(lock_);
    // Another thread may have finished the build between the check outside and this update.
    if (t.recordsBuilt) return;

    // The thread id is stored before the flag, so whoever sees the flag set also sees whose build
    // it is.
    initThread_.store(CurrentThread());
    initializing_.store(true);
    adapterCount_ = GetLocalBoardCount();
    if (log_) log_->WriteBanner("[InitFeatureList]m_bInit: false. m_AdapterCount = " + std::to_string(adapterCount_));

    std::vector<uint32_t> boardInfo(static_cast<size_t>(kBoardInfoRecords) * kBoardInfoWords, 0);
    const uint32_t known = kvtaccess::ZdlEntries().InitDiagEnv(boardInfo.data(), kBoardInfoRecords);
    if (log_) log_->WriteBanner("[InitFeatureList]ZDL_InitDiagEnv returned: " + std::to_string(known));

    // The count is capped at 256, the records the buffer holds: a return of 300 still allows only
    // indexes 0 to 255.
    for (uint32_t i = 0; i < adapterCount_; ++i)
      BuildRecord(static_cast<int32_t>(i), reinterpret_cast<const uint8_t*>(boardInfo.data()),
                  std::min(known, kBoardInfoRecords));
    if (log_) log_->WriteBanner("[InitFeatureList]Done Port initialization.");

    subLists_ = BuildSubFeatureLists(FeatureStringTable());
    // These three values belong to the list, not to a record, and FeatureOf returns them for any
    // port.
    tag35_ = 1;
    tag36_ = GetSecureMgmtMode() == 1 ? 1 : 0;
    tag444_ = 0;
    BuildAdapterList();

    // Set in the draft as the last result, so readers see the flag together with the finished
    // records.
    t.recordsBuilt = true;
    initializing_.store(false);
    initThread_.store(0);
  });
}

// Gathers one board's data from independent sources; one that fails leaves its fields at their
// initial values and the build goes on. The order matters, because the device id decides the port
// type, and the port type decides which of the later reads are made.
void CKvtFeatureList::BuildRecord(int32_t board, const uint8_t* boardInfo, uint32_t boardInfoCount) {
  auto owned = std::make_shared<CBoardFeatureRecord>();
  CBoardFeatureRecord& r = *owned;
  const uint32_t b = static_cast<uint32_t>(board);
  r.board = board;
  r.family = static_cast<uint32_t>(GetBoardFamily(board));
  // The name must be in the record before the switches and the VPD are read, since both are looked
  // up by it.
  KvtGetWwpn(board, r.m_HbaName.data());
  r.featureSwitches = plat::dev::portFeatureSwitches(r.m_HbaName.data());

  // Driver information, version 4 first, else version 2.
  ZDL_DriverInfo info{};
  info.version = 4;
  int status = kvtaccess::ZdlGetDrvInfo(b, &info);
  if (status != 0) {
    if (log_)
      log_->WriteLine("[InitFeatureList]ZDL_GetDrvInfo (v4)returned: " + std::to_string(status) +
                      " for board: " + std::to_string(board));
    // Cleared before the retry so that nothing from the failed version 4 call survives.
    info = ZDL_DriverInfo{};
    info.version = 2;
    status = kvtaccess::ZdlGetDrvInfo(b, &info);
    if (status != 0 && log_)
      log_->WriteLine("[InitFeatureList]ZDL_GetDrvInfo (v2)returned: " + std::to_string(status) +
                      " for board: " + std::to_string(board));
  }
  if (status == 0) {
    r.m_drvType = info.drvType;
    r.m_drvInfoVer = info.version;
    // After a version 2 answer the driver feature list and the SLI mode keep their initial values.
    if (info.version >= 4) {
      r.m_drvFeatureList = info.featureList;
      r.sliMode = info.sliMode;
    }
    // The driver library numbers its boards itself: take the record of the
    // same port.
    const uint32_t zdlBoard = kvtaccess::ZdlBoardOf(b);
    // A board the driver library did not report has no entry here and keeps its initial PCI
    // location.
    if (zdlBoard < boardInfoCount) {
      ZDL_BrdInfo bi;
      std::memcpy(&bi, boardInfo + static_cast<size_t>(zdlBoard) * sizeof(ZDL_BrdInfo), sizeof bi);
      r.pciBus = bi.systemIoBus;
      // Device and function are packed into one number: device 2, function 1 gives 17. It also
      // serves as the sort key until a 16/32Gb port replaces that with its port number.
      r.pciFunction = static_cast<uint16_t>((bi.pciDevice << 3) | bi.pciFunction);
      r.sortKey = r.pciFunction;
    }
    r.drvFeature1000 = (r.m_drvFeatureList & kDrvFeature1000) ? 1 : 0;
  }

  uint16_t dev = 0, ven = 0, sub = 0, subVen = 0;
  uint8_t rev = 0, single = 0;
  if (kvtaccess::ReadHbaPciIds(b, &dev, &ven, &sub, &subVen, &rev, &single) == 0) {
    r.m_DevId = dev;
    r.m_VendorId = ven;
    r.m_SubDeviceId = sub;
    r.m_SubVendorId = subVen;
    r.m_RevisionId = rev;
    r.singleFunction = single;
  }

  const int32_t boardClass = GetBoardClassFromFamily(r.family);
  if (boardClass == 6 || boardClass == 7) {
    uint32_t link = 0;
    if (kvtaccess::GetPcieLinkControlStatus(b, &link) == 0) {
      // Bits 16-19 hold the speed and bits 20-25 the width: 0x00820000 gives "x8" and "5 GHz".
      // Other speed codes store the width but leave the speed unset and not valid.
      const uint32_t speed = (link >> 16) & 0xF;
      r.pcieLinkWidth = "x" + std::to_string((link >> 20) & 0x3F);
      if (speed == 1 || speed == 2) {
        r.pcieLinkSpeed = speed == 1 ? "2.5 GHz" : "5 GHz";
        r.pcieLinkValid = 1;
      }
    }
  }

  // The first matching test wins, and plain Fibre Channel is what remains. The result steers
  // RouteQuery and the grouping in BuildAdapterList as well as the reads below.
  if (adapterid::IsCnaFcoeDeviceId(r.m_DevId))
    r.m_PortType = kKindCnaFcoe;
  else if (adapterid::IsFc16Or32GbDeviceId(r.m_DevId))
    r.m_PortType = kKindFc16Or32Gb;
  else if (adapterid::IsFc16GbChipFcoeDeviceId(r.m_DevId))
    r.m_PortType = kKindFc16GbChipFcoe;
  else
    r.m_PortType = kKindFc;

  if (r.m_PortType == kKindCnaFcoe || r.m_PortType == kKindFc16GbChipFcoe) {
    std::vector<uint8_t> region(kDefaultWwnBytes, 0);
    uint32_t length = kDefaultWwnBytes;
    const int s = kvtaccess::ZdlIssueDumpMBox(b, 2, 0, kDefaultWwnRegion, 0, region.data(), &length);
    if (s == 0) {
      std::memcpy(r.m_DefaultWWPN.data(), region.data(), 8);
      // The first byte is fixed at 0x10 whatever the region holds; the other seven come from the
      // region.
      r.m_DefaultWWPN[0] = 0x10;
    } else if (log_) {
      log_->WriteLine("[InitFeatureList] Failed getting default WWN. ZDL_IssueDumpMBox returned: " +
                      std::to_string(s) + " for board: " + std::to_string(board));
    }
  }

  if (r.m_PortType == kKindFc16Or32Gb) {
    r.portNumber = kvtaccess::SLI_CFG_GetPortNumber(b);
    // A starting value only: the VPD's V4 entry may replace it, and BuildAdapterList later sets it
    // to the port name.
    r.vpdPortNumber = r.portNumber;
    r.portNumberValid = 1;
    r.sortKey = r.portNumber;
  }

  std::vector<uint8_t> adapterInfo(kAdapterInfoSize, 0);
  const uint32_t one = 1;
  std::memcpy(adapterInfo.data(), &one, 4);
  // A model text that is not empty is taken as the sign that the board has VPD. If the call fails
  // or the text is empty, the VPD is not read.
  if (kvtaccess::GetMiniportAdapterInfo(kvtaccess::MiniportHandle(b), adapterInfo.data(), kAdapterInfoSize) == 0 &&
      adapterInfo[kAdapterInfoModelOffset] != 0) {
    r.vpdPresent = 1;
    r.portNumberValid = 1;
  }

  if (r.vpdPresent) ReadRecordVpd(r);

  CBoardFeatureRecord* record = owned.get();
  records_.insert(record);
  // Runs inside the build of InitFeatureList: this is its draft.
  boards::Update([&](boards::Table& t) { t.Slot(static_cast<uint32_t>(board)).record = owned; });
  // The local pointer is empty from here on, but r stays valid because the list and the registry
  // slot both hold the record.
  ownedRecords_.push_back(std::move(owned));

  char serial[kSerialNumberSize] = {};
  // BuildAdapterList groups by this serial number, so it has to be read before that runs. On
  // failure it stays empty.
  if (GetBoardSerialNumber(board, serial) == 0) r.serialNumber.assign(serial, strnlen(serial, sizeof serial));

  if (log_) DumpRecord(r);
}

// Copies the known VPD keywords into the record. If a keyword occurs twice the later value stands,
// except that oemFlag, once set, is not cleared.
void CKvtFeatureList::ReadRecordVpd(CBoardFeatureRecord& r) {
  std::vector<uint8_t> vpd(kVpdWorkSize, 0);
  uint32_t size = kVpdWorkSize;
  const uint32_t status = CRM_GetVPD(r.m_HbaName.data(), vpd.data(), &size);
  if (status != 0) {
    if (log_)
      log_->WriteLine("[InitFeatureList] Failed getting VPD. GetVPD() returned: " + std::to_string(status) +
                      " for board: " + std::to_string(r.board));
    return;
  }
  char keyword[4];
  uint8_t data[256];
  const uint8_t* cursor = vpd.data();
  while ((cursor = GetNextVpdEntry(cursor, keyword, sizeof keyword, data, sizeof data)) != nullptr) {
    const std::string_view k(keyword);
    // The value ends at its first zero byte or after 255 characters, whichever comes first.
    const std::string value(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), 255));
    if (k == "VG") {
      // Only the last four characters count, so "AB1014" sets the flag; the length test keeps the
      // subtraction from wrapping on shorter values.
      if (value.size() >= 4 && value.compare(value.size() - 4, 4, "1014") == 0) r.oemFlag = 1;
    } else if (k == "V2") {
      r.vpdModel = value;
    } else if (k == "SN") {
      r.vpdSerialNumber = value;
    } else if (k == "V3") {
      r.vpdV3 = value;
    } else if (k == "V4") {
      // A leading capital gives its character code, so "A" is 65, while "2" is 2. Empty or other
      // non-numeric text gives 0.
      r.vpdPortNumber = !value.empty() && value[0] >= 'A' && value[0] <= 'Z' ? value[0] : std::atoi(value.c_str());
    }
  }
}

// Uses log_ without testing it, so call it only while a log is open. It runs before
// BuildAdapterList, so the port name shown is not yet the final one.
void CKvtFeatureList::DumpRecord(const CBoardFeatureRecord& r) {
  auto line = [this](const char* label, const std::string& value) { log_->WriteLine(std::string(label) + value); };
  line("Board           : ", std::to_string(r.board));
  line("Port Number     : ", std::to_string(r.portNumber));
  line("Port Name       : ", std::to_string(r.portName));
  line("Is Init         : ", std::to_string(r.cacheValid.load()));
  line("m_DevId         : ", Hex(r.m_DevId));
  line("m_VendorId      : ", Hex(r.m_VendorId));
  line("m_SubVendorId   : ", Hex(r.m_SubVendorId));
  line("m_SubDeviceId   : ", Hex(r.m_SubDeviceId));
  line("m_RevisionId    : ", Hex(r.m_RevisionId));
  line("m_drvFeatureList: ", Hex(r.m_drvFeatureList));
  line("m_drvInfoVer    : ", std::to_string(r.m_drvInfoVer));
  line("m_drvType       : ", std::to_string(r.m_drvType));
  line("m_HbaName       : ", WwnText(r.m_HbaName.data()));
  line("m_DefaultWWPN   : ", WwnText(r.m_DefaultWWPN.data()));
  line("Is Tarvik          : ", std::to_string(r.oemFlag));
  line("SLI mode        : ", std::to_string(r.sliMode));
  line("PCI Bus . #     : ", std::to_string(r.pciBus));
  line("PCI Func. #     : ", std::to_string(r.pciFunction));
  line("VPD Port# (V4)  : ", std::to_string(r.vpdPortNumber));
  line("VPD SN (SN)     : ", r.vpdSerialNumber);
  line("VPD Model (V2)  : ", r.vpdModel);
  line("m_PortType       : ", std::to_string(r.m_PortType));
}

// Groups the finished records into adapters, and adapters into containers. The passes build on
// each other: port names need the groups, container texts need the port names, and numbering needs
// complete containers.
void CKvtFeatureList::BuildAdapterList() {
  // Pass 1: Fibre Channel boards by PCI bus and serial number.
  std::map<std::string, HbaAdapter*> byKey;
  for (CBoardFeatureRecord* r : records_) {
    if (r->m_PortType != kKindFc && r->m_PortType != kKindFc16Or32Gb) continue;
    // Two ports on bus 3 with serial AB12 both give "3AB12" and share one adapter. Without serial
    // numbers the bus alone groups them.
    const std::string key = std::to_string(r->pciBus) + r->serialNumber;
    HbaAdapter*& adapter = byKey[key];
    if (adapter == nullptr) {
      adapter = new HbaAdapter(r->serialNumber, static_cast<int32_t>(r->pciBus));
      adapters_.push_back(adapter);
    }
    adapter->AddPort(r);
  }

  // Pass 2: port names and the primary port.
  for (HbaAdapter* a : adapters_) {
    uint8_t portNames[4] = {};
    int32_t p = 0;
    for (CBoardFeatureRecord* r : a->ports) {
      // Plain Fibre Channel ports are named and numbered by their position on the adapter, from 0.
      if (r->m_PortType == kKindFc) {
        r->portName = r->portNumber = p;
      } else {
        const uint32_t board = static_cast<uint32_t>(r->board);
        // One read through the first port's board serves the whole adapter, so the names are kept
        // for the later ports.
        if (p == 0) {
          std::memset(portNames, 0, sizeof portNames);
          kvtaccess::SLI_CFG_GetPortName(board, portNames);
          if (!a->oemIndicatorRead) {
            a->oemIndicator = static_cast<uint32_t>(kvtaccess::SLI_CFG_GetOEMIndicator(board));
            a->oemIndicatorRead = true;
          }
        }
        // With the names "AB" the second port becomes 66. The array holds four characters, so a
        // fifth port uses its port number.
        r->portName = p < 4 ? PortNameFromCharacter(portNames[p], r->portNumber) : r->portNumber;
        r->vpdPortNumber = r->portName;
        r->portNumberValid = 1;
      }
      // The packed number is 0 only for device 0, function 0. An adapter without such a port gets
      // no primary port, which the next pass has to allow for.
      if (r->pciFunction == 0) {
        a->primaryPort = r;
        a->primaryPortName = static_cast<uint32_t>(r->portName);
      }
      ++p;
    }
  }

  // Pass 3: multi-ASIC cards of the 16/32Gb families, by serial number.
  if (adapters_.size() >= 2) {
    for (HbaAdapter* a : adapters_) {
      if (!a->secondKind) continue;
      // Without a usable serial number the adapter cannot be matched to others, so it gets a name
      // from its primary port: 10:00:00:11:22:33:44:55 gives "TSN-001122334455".
      if (IsNoSerial(a->name)) {
        if (a->primaryPort == nullptr) continue;
        char text[16];
        const uint8_t* w = a->primaryPort->m_HbaName.data();
        std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x", w[2], w[3], w[4], w[5], w[6], w[7]);
        a->name = std::string("TSN-") + text;
        continue;
      }
      for (HbaAdapter* other : adapters_) {
        // Each adapter adds only itself, so the others with the same serial number join when their
        // own turn comes.
        if (other == a || other->name != a->name) continue;
        // Built on the first match only; a third adapter with the same serial number would
        // otherwise append the names again.
        if (a->portText.empty())
          for (CBoardFeatureRecord* r : a->ports) a->portText += PortNameText(r->portName);
        if (a->container == nullptr) {
          // The reference points into the map, so a new container is stored, and owned, there. The
          // first adapter of a serial number creates it and later ones join it.
          AsicContainerBase*& c = containers_[a->name];
          if (c == nullptr) c = new AsicContainerBase(a->name);
          c->Add(a);
        }
      }
    }
  }

  // Pass 4: positions on each card.
  for (auto& [serial, container] : containers_) container->NumberAdapters();
}

// ---- lookups -----------------------------------------------------------------

CBoardFeatureRecord* CKvtFeatureList::FindRecord(const uint8_t* wwn) const {
  // Only published records are found, and the building thread's own.
  const boards::BoardRef b = boards::Find(wwn);
  // The pointer carries no ownership: it rests on the shares held by ownedRecords_ and the
  // registry, so do not keep it across a Release.
  return b ? b->record.get() : nullptr;
}

CBoardFeatureRecord* CKvtFeatureList::FindRecordByBoard(int32_t board) const {
  const boards::BoardRef b = boards::At(board);
  return b ? b->record.get() : nullptr;
}

// An unknown board gives -1, which cannot be mistaken for port 0.
int32_t CKvtFeatureList::GetPortNumberOfBoard(int32_t board) const {
  const CBoardFeatureRecord* r = FindRecordByBoard(board);
  return r ? r->portNumber : -1;
}

// Like the two tests below, this answers false for a port without a record.
bool CKvtFeatureList::IsComstar(const uint8_t* wwn) const {
  const CBoardFeatureRecord* r = FindRecord(wwn);
  return r && r->m_drvType == kDriverTypeComstar;
}

bool CKvtFeatureList::IsSli4(const uint8_t* wwn) const {
  const CBoardFeatureRecord* r = FindRecord(wwn);
  return r && r->sliMode == 4;
}

bool CKvtFeatureList::IsSli4Board(int32_t board) const {
  const CBoardFeatureRecord* r = FindRecordByBoard(board);
  return r && r->sliMode == 4;
}

// ---- feature queries ----------------------------------------------------------

CKvtFeatureList::Route CKvtFeatureList::RouteQuery(const uint8_t* wwn, CBoardFeatureRecord* found,
                                                   CBoardFeatureRecord** record,
                                                   std::shared_ptr<CnaManager>* manager) {
  *record = found;
  // A name without a record may still be a function that the manager knows, so it is routed like a
  // converged port.
  const bool converged = *record == nullptr || (*record)->m_PortType == kKindCnaFcoe ||
                         (*record)->m_PortType == kKindFc16GbChipFcoe;
  if (converged) {
    auto m = Manager();
    // The order matters: the null test stands before the call through m, and a recorded claim
    // saves asking the manager. A converged port that is neither claimed nor known to it is
    // answered from its record.
    const bool claimed = *record == nullptr || (*record)->cnaFcoeClaim.load() != 0 || m == nullptr ||
                         m->KnowsFunction(wwn);
    if (m && m->IsInitialized() && claimed) {
      *manager = std::move(m);
      return Route::Managed;
    }
  }
  return *record ? Route::Record : Route::NoRecord;
}

uint32_t CKvtFeatureList::GetHbaFeature(const uint8_t* wwnIn, uint32_t tag, uint32_t* out) {
  if (out == nullptr) return kStatusNullBuffer;
  if (tag >= kTagCount) return kStatusInvalidArgument;
  if (!IsInitialized()) InitFeatureList();

  // Worked on in a copy because the name may be replaced below. A null input becomes the all-zero
  // name.
  uint8_t wwn[8] = {};
  if (wwnIn != nullptr) std::memcpy(wwn, wwnIn, 8);
  // The translation has to come before FindRecord, which looks the port up by name.
  if (auto m = Manager()) {
    uint8_t name[8];
    if (m->NameFromTempMac(wwn, name)) std::memcpy(wwn, name, 8);
  }
  return FeatureOf(wwn, FindRecord(wwn), tag, out);
}

uint32_t CKvtFeatureList::GetHbaFeature(const boards::Port& port, uint32_t tag, uint32_t* out) {
  if (out == nullptr) return kStatusNullBuffer;
  if (tag >= kTagCount) return kStatusInvalidArgument;
  if (!IsInitialized()) InitFeatureList();
  // A board's port WWN is never a NIC function's temporary MAC key; any
  // other name takes the general path, which translates it first. The
  // record may have been built since the port was resolved.
  if (!port.board || port.wwn == nullptr) return GetHbaFeature(port.wwn, tag, out);
  CBoardFeatureRecord* record = port.board->record.get();
  if (record == nullptr) record = FindRecordByBoard(port.number);
  uint8_t wwn[8];
  std::memcpy(wwn, port.wwn, 8);
  return FeatureOf(wwn, record, tag, out);
}

// The order of the steps is the order of precedence. List-wide tags need no record at all, so they
// are answered even for an unknown port.
uint32_t CKvtFeatureList::FeatureOf(const uint8_t* wwn, CBoardFeatureRecord* found, uint32_t tag, uint32_t* out) {
  switch (tag) {
    case kFeatureOsSupportSriov:
      *out = tag35_;
      return kStatusOk;
    case kFeatureCallerPath:
      *out = tag444_;
      return kStatusOk;
    case kFeatureSecureMgmt:
      *out = tag36_;
      return kStatusOk;
    case kFeatureKorsitCna:
      *out = IsKorsitCna(wwn, found) ? 1 : 0;
      return kStatusOk;
    default:
      break;
  }

  // A switch overrides both the manager and the rules. If it is unreadable the query fails instead
  // of falling back to a rule.
  if (const plat::dev::FeatureSwitch* s = found != nullptr ? found->SwitchOf(tag) : nullptr) {
    if (s->unreadable) return kStatusError;
    *out = s->value;
    return kStatusOk;
  }

  CBoardFeatureRecord* r = nullptr;
  // This share keeps the manager alive during the call below, even if another thread drops it
  // meanwhile.
  std::shared_ptr<CnaManager> m;
  switch (RouteQuery(wwn, found, &r, &m)) {
    case Route::Managed:
      return m->GetFeature(wwn, tag, out);
    case Route::NoRecord:
      return kStatusError;
    case Route::Record:
      break;
  }

  // The acquire load pairs with the release store in FillCache, so a set flag means the whole
  // cache can be read without a lock.
  if (r->cacheValid.load(std::memory_order_acquire)) {
    *out = r->cache[tag];
    LogTagLine("[GetHbaFeature] Cached. Board ", *r, tag, *out);
    return kStatusOk;
  }
  // The first query fills the cache for all tags, and the requested one is then taken from the
  // copy.
  uint8_t table[kTagCount];
  RecordList(*r, kTagCount, table);
  *out = table[tag];
  LogTagLine("[GetHbaFeature] Board ", *r, tag, *out);
  return kStatusOk;
}

uint32_t CKvtFeatureList::GetHbaFeatureList(const uint8_t* wwn, uint32_t size, uint8_t* out) {
  if (out == nullptr) return kStatusNullBuffer;
  // A size equal to kTagCount is valid here, unlike a tag of that value. The output takes one byte
  // per tag, indexed by tag.
  if (size > kTagCount) return kStatusInvalidArgument;
  if (!IsInitialized()) InitFeatureList();

  CBoardFeatureRecord* r = nullptr;
  std::shared_ptr<CnaManager> m;
  switch (RouteQuery(wwn, FindRecord(wwn), &r, &m)) {
    case Route::Managed:
      return m->GetFeatureList(wwn, size, out);
    case Route::NoRecord:
      return kStatusError;
    case Route::Record:
      break;
  }

  RecordList(*r, size, out);
  return kStatusOk;
}

void CKvtFeatureList::RecordList(CBoardFeatureRecord& r, uint32_t size, uint8_t* out) {
  // Remembered before the fill so that the log can tell a cached answer from a fresh one.
  const bool cached = r.cacheValid.load(std::memory_order_acquire);
  if (!cached) FillCache(r);
  std::memcpy(out, r.cache.data(), size);
  if (log_) {
    log_->WriteLine(std::string(cached ? "[GetHbaFeatureList] Cached. Board " : "[GetHbaFeatureList] Board ") +
                    std::to_string(r.board));
    for (uint32_t n = 0; n < size; ++n)
      if (std::string_view(GetFeatureTagName(n)) != "notfound")
        log_->WriteLine(std::string("tag[") + GetFeatureTagName(n) + ":" + std::to_string(n) +
                        "]:" + std::to_string(r.cache[n]));
  }
}

void CKvtFeatureList::FillCache(CBoardFeatureRecord& r) {
  // Computed once; a second thread that arrives meanwhile takes the result.
  static std::mutex fillMutex;
  // One mutex serves all records, so fills of different boards also wait for each other. The flag
  // is tested again once it is held.
  std::lock_guard<std::mutex> lock(fillMutex);
  if (r.cacheValid.load(std::memory_order_acquire)) return;
  std::array<uint8_t, kTagCount> table;
  // Tags without a rule keep kTagNoValue; the marker kTagValueNoRule itself is not stored.
  table.fill(kTagNoValue);
  for (uint32_t n = 0; n < kTagCount; ++n) {
    const uint8_t value = RuleValue(r, n);
    if (value != kTagValueNoRule) table[n] = value;
  }
  // Applied after the rules so that a switch wins. An unreadable one leaves the rule's value in
  // the table, although a single query for that tag reports an error.
  for (const plat::dev::FeatureSwitch& s : r.featureSwitches)
    if (s.tag < kTagCount && !s.unreadable) table[s.tag] = static_cast<uint8_t>(s.value);
  // The table is complete before it is copied, and the flag is set only after the copy, since
  // readers do not take the mutex.
  r.cache = table;
  r.cacheValid.store(1, std::memory_order_release);
}

uint8_t CKvtFeatureList::RuleValue(const CBoardFeatureRecord& r, uint32_t tag) {
  // Tag 99 is looked up in the lists built at initialisation, while tag 100 and above are computed
  // from the record.
  return tag < 100 ? ListedFeatureValue(subLists_, r, tag) : ComputedFeatureValue(r, tag);
}

void CKvtFeatureList::LogTagLine(const char* prefix, const CBoardFeatureRecord& r, uint32_t tag, uint32_t value) {
  if (!log_) return;
  log_->WriteLine(std::string(prefix) + std::to_string(r.board) + " tag[" + GetFeatureTagName(tag) + ":" +
                  std::to_string(tag) + "]:" + std::to_string(value));
}

// ---- predicates ----------------------------------------------------------------

bool CKvtFeatureList::IsKorsitCnaWwn(const uint8_t* wwn) { return IsKorsitCna(wwn, FindRecord(wwn)); }

// The manager's answer counts whenever it has one; the port type in the record is only the
// fallback, and without a record the answer is false.
bool CKvtFeatureList::IsKorsitCna(const uint8_t* wwn, const CBoardFeatureRecord* r) {
  if (auto m = Manager()) {
    bool korsit = false;
    if (m->GetKorsitFlag(wwn, &korsit)) return korsit;
  }
  return r && r->m_PortType == kKindFc16GbChipFcoe;
}

bool CKvtFeatureList::IsThirdFamilyCnaWwn(const uint8_t* wwn) {
  auto m = Manager();
  return m && m->IsThirdFamily(wwn);
}

bool CKvtFeatureList::IsSriovStateAvailable(const uint8_t* wwn) {
  auto m = Manager();
  // Without a manager the state counts as available, whereas the family test above then answers
  // false.
  return !m || m->IsSriovStateAvailable(wwn);
}

// ---- the converged-adapter manager -----------------------------------------------

std::shared_ptr<CnaManager> CKvtFeatureList::Manager() const {
  // The caller gets a counted share, so hold it in a local for as long as the manager is used.
  std::lock_guard<std::mutex> lock(managerMutex_);
  return manager_;
}

std::mutex& CKvtFeatureList::CreationMutex() {
  static std::mutex creation;  // one creation (or release) at a time
  return creation;
}

bool CKvtFeatureList::DropManager() {
  // The pointer is moved out under the lock but given up outside it, because the deleter locks
  // managerMutex_ and would deadlock here.
  std::shared_ptr<CnaManager> old;
  {
    std::lock_guard<std::mutex> lock(managerMutex_);
    old = std::move(manager_);
  }
  if (!old) return false;
  old.reset();
  // Users of the old manager finish first; two managers never run side by side.
  std::unique_lock<std::mutex> lock(managerMutex_);
  // The last user's release runs the deleter, which brings the count to 0. A thread that still
  // holds a share from Manager() must not call this, or it would wait for itself.
  managerGone_.wait(lock, [this] { return managersAlive_ == 0; });
  return true;
}

// Returns 0 only if a manager exists and is initialised, else 1. Without recreate an existing
// manager is kept, even one that is not initialised.
int32_t CKvtFeatureList::CreateCnaManager(bool recreate) {
  std::lock_guard<std::mutex> creating(CreationMutex());

  // The old manager's claims are cleared before the factory runs, so they do not route ports to
  // the new one.
  if (recreate && DropManager())
    for (CBoardFeatureRecord* r : records_) r->cnaFcoeClaim.store(0);

  if (!Manager()) {
    // Copied out so that the factory runs without FactoryMutex held. A factory that is not set
    // leaves the list without a manager.
    CnaManagerFactory factory;
    {
      std::lock_guard<std::mutex> lock(FactoryMutex());
      factory = Factory();
    }
    // managerMutex_ is not held here, so the factory may call back into this list, whose queries
    // take that mutex.
    std::unique_ptr<CnaManager> built = factory ? factory(*this, cnaLogPath_) : nullptr;
    if (built) {
      std::lock_guard<std::mutex> lock(managerMutex_);
      // Counts managers not yet destroyed, which can outlive manager_ while a query still holds a
      // share.
      ++managersAlive_;
      manager_ = std::shared_ptr<CnaManager>(built.release(), [this](CnaManager* m) {
        // Destroyed before the count drops, so DropManager does not return while the destructor is
        // still running. The lock is taken only afterwards, which leaves the destructor free to
        // use the list.
        delete m;
        std::lock_guard<std::mutex> gone(managerMutex_);
        --managersAlive_;
        managerGone_.notify_all();
      });
    }
  }

  auto m = Manager();
  return m && m->IsInitialized() ? 0 : 1;
}

}  // namespace core
