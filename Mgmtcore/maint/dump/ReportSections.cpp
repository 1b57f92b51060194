/*
 * Describes the adapter, its driver and its settings as titled sections of the text report, and
 * repeats many of them as records of the binary dump. Dump_RevisionInfo and Dump_AdapterInfo pick
 * sections by adapter kind and work largely from the facts passed in, while the driver parameter
 * and configuration region parts query the driver, the registry or the adapter themselves. A
 * section's text is built in memory first and then written in one call, often through Section,
 * which decides whether a record follows. The functions that group sections drop the individual
 * statuses and return kDumpOk, so one unreadable item does not hold back the rest.
 */
#include "maint/dump/ReportSections.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "access/BoardPredicates.h"
#include "access/ConfigRegions.h"
#include "access/DriverBindings.h"
#include "access/DriverParams.h"
#include "access/MboxQueries.h"
#include "access/MiniportBoards.h"
#include "access/SliConfig.h"
#include "access/Transceiver.h"
#include "base/OsName.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "core/AdapterFacade.h"
#include "core/LocalAdapterTable.h"
#include "maint/dump/DumpKind.h"
#include "maint/dump/DumpSupport.h"
#include "maint/dump/DumpWriter.h"
#include "plat/bytes.h"
#include "plat/registry.h"
#include "plat/version.h"
#include "zdl/zdl.h"

namespace dump {

namespace {

constexpr const char* kRevision = "Revision Information";
constexpr const char* kHbaInfo = "HBA Information";
constexpr const char* kCnaInfo = "CNA Information";
constexpr const char* kRegionData = "Config Region Data";
constexpr uint8_t kSidRevision = 0x90, kSidHba = 0x91, kSidParamTable = 0x92, kSidParamRegistry = 0x94,
                  kSidRegion = 0x9A;
// Room for the built texts. Lines and the row helpers drop a whole line that would not fit instead
// of cutting it, so a text ends on a complete entry.
constexpr size_t kSectionText = 1024, kCnaFirmwareText = 2048, kRegistryText = 4096, kTableText = 8192;



// Fixed-size fields may be filled to the last byte without a terminator, so the length is bounded:
// a 4-byte field holding "ABCD" gives four characters, one holding "AB" and two zeros gives two.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }
template <size_t N>
std::string Field(const char (&text)[N]) {
  // The array's own size is the bound. A plain pointer carries no size and must use the
  // two-argument form.
  return Field(text, N);
}

// A labelled-lines text: "label: value" lines joined by "\n ".
class Lines {
 public:
  explicit Lines(size_t room) : room_(room) {}
  Lines& add(const std::string& label, const std::string& value) {
    std::string line = (text_.empty() ? "" : "\n ") + label + ": " + value;
    // The strict comparison keeps the text at least one character below the room: with 1000
    // characters in a room of 1024, a line of 23 is added and one of 24 is dropped. A shorter line
    // added later can still fit. The line's length includes the label, the ": " and the joining
    // "\n ".
    if (text_.size() + line.size() < room_) text_ += line;
    return *this;
  }
  const std::string& text() const { return text_; }

 private:
  size_t room_;
  std::string text_;
};

// One section: text, and the string record when a binary dump is given.
uint32_t Section(FILE* txt, FILE* dmp, uint8_t sid, const char* group, const char* title, const std::string& text,
                 bool record) {
  // The text is written first and its status gives way to the record's when there is one. With
  // 'record' false or no binary file, the text's status is the result.
  uint32_t status = Dump_WriteStringToTxtFile(txt, text.c_str(), group, title);
  if (record && dmp != nullptr) status = Dump_WriteStringToDmpFile(dmp, text.c_str(), sid, group, title);
  return status;
}

// In a temperature dump the revision and information sections go to the text report without a
// binary record. The driver parameter sections pass true instead and are recorded in such a dump
// too.
bool InfoRecords() { return CurrentDumpKind() != DumpKind::Temperature; }

// Lower-case hex with the separator between bytes, none in front. Callers use 8 bytes with ":" for
// a WWN, 6 with "-" for a MAC address, and an empty separator for a registry key name.
std::string WwnText(const uint8_t* wwn, int bytes, const char* separator) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += (i ? separator : "") + Format("%02x", wwn[i]);
  return out;
}

// A failed query gives an empty value, so the caller's label still appears with nothing after it.
// Where the label itself should vanish, CnaSections calls CnaGetAttributeText directly and tests
// its status.
std::string CnaText(const uint8_t* wwn, uint32_t id) {
  char text[256] = {};
  if (core::CnaGetAttributeText(wwn, id, text, sizeof text) != 0) return {};
  return Field(text);
}

uint32_t Dump_OSVersion(FILE* txt, FILE* dmp) {
  char name[kSectionText] = {};
  core::GetOsNameString(name, sizeof name);
  return Section(txt, dmp, kSidRevision, kRevision, "OS Version", name, InfoRecords());
}

uint32_t Dump_DriverVersion(const AdapterFacts& f, FILE* txt, FILE* dmp) {
  int32_t type = -1;
  // DriverTypeName gets the success flag along with the type, so a failed query reads "Unknown"
  // whatever 'type' holds.
  const bool readable = kvtaccess::GetDriverTypeByWwn(f.wwn, &type) == 0;
  const std::string text = "Driver Type: " + std::string(DriverTypeName(type, readable)) + "\n Driver Name: " +
                           Field(f.adapter.DriverName) + "\n Driver Version: " + Field(f.adapter.DriverVersion);
  return Section(txt, dmp, kSidRevision, kRevision, "Driver Version", text, InfoRecords());
}

uint32_t Dump_CnaDriverVersion(const AdapterFacts& f, FILE* txt) {
  // The refresh comes before the two attribute reads below, so that they follow an update of the
  // properties. This variant has no binary record.
  core::CnaRefreshProperties(f.wwn, 10);
  const std::string text = "Driver Name: " + CnaText(f.wwn, 0x20D) + "\n Driver Version: " + CnaText(f.wwn, 0x215);
  return Dump_WriteStringToTxtFile(txt, text.c_str(), kRevision, "Driver Version");
}

uint32_t Dump_SVManagerVersion(FILE* txt, FILE* dmp) {
  char zdl[64] = {};
  ZDL_GetLibVer(zdl);
  Lines lines(kSectionText);
  lines.add("Solvanta Manager Version", plat::versionText(plat::buildVersion())).add("ZDL Lib Version", Field(zdl));
  return Section(txt, dmp, kSidRevision, kRevision, "Solvanta Manager Version", lines.text(), InfoRecords());
}

uint32_t Dump_Model(const AdapterFacts& f, FILE* txt, FILE* dmp) {
  const std::string text = "Model: " + Field(f.adapter.Model) + "\n Description: " + Field(f.adapter.ModelDescription);
  return Section(txt, dmp, kSidHba, kHbaInfo, "Adapter Model", text, InfoRecords());
}

uint32_t Dump_SerialNumber(const AdapterFacts& f, FILE* txt, FILE* dmp) {
  return Section(txt, dmp, kSidHba, kHbaInfo, "Adapter Serial Number",
                 Lines(kSectionText).add("Adapter Serial Number", Field(f.adapter.SerialNumber)).text(), InfoRecords());
}

uint32_t Dump_WWN(const AdapterFacts& f, FILE* txt, FILE* dmp) {
  const std::string text = "Port WWN: " + WwnText(f.port.PortWWN.wwn, 8, ":") + "\n Node WWN: " +
                           WwnText(f.port.NodeWWN.wwn, 8, ":");
  return Section(txt, dmp, kSidHba, kHbaInfo, "Adapter WWN", text, InfoRecords());
}

uint32_t Dump_FirmwareVersion(const AdapterFacts& f, FILE* txt, FILE* dmp) {
  Lines lines(kSectionText);
  lines.add("Firmware Version", Field(f.adapter.FirmwareVersion))
      .add("Operational FW Version", Field(f.addl.operationalText))
      .add("SLI-1 FW Version", Field(f.addl.sli1Revision))
      .add("SLI-2 FW Version", Field(f.addl.sli2Revision))
      .add("SLI-3 FW Version", Field(f.addl.sli3Revision))
      .add("Kernel FW Version", Field(f.addl.kernelRevisionWord));
  return Section(txt, dmp, kSidHba, kHbaInfo, "Firmware Version", lines.text(), InfoRecords());
}

uint32_t Dump_BootBiosVersion(const AdapterFacts& f, FILE* txt, FILE* dmp) {
  Lines lines(kSectionText);
  lines.add("Boot Bios State", std::to_string(f.addl.bootBiosState))
      .add("Boot Bios Version", f.addl.bootBiosState == 2 ? "unknown" : Field(f.addl.bootBiosVersion));
  return Section(txt, dmp, kSidHba, kHbaInfo, "Boot Bios Version", lines.text(), InfoRecords());
}

uint32_t Dump_FFSFirmwareVersion(const AdapterFacts& f, FILE* txt) {
  Lines lines(kSectionText);
  lines.add("Firmware Version", Field(f.adapter.FirmwareVersion));
  // Without a handle the section still goes out with the firmware version from the facts. With
  // one, the two SLI-4 names are added if their query succeeds, and the handle is closed on both
  // outcomes.
  const HBA_HANDLE handle = core::OpenLocalAdapterByWwn(f.wwn);
  if (handle != 0) {
    core::AddlHbaAttributesSLI4 sli4{};
    if (core::getAddlHbaAttributesSLI4(f.wwn, handle, &sli4, &f.adapter, 0) == 0)
      lines.add("Service Processor Firmware Name", Field(sli4.operationalName)).add("ULP Firmware Name", Field(sli4.ulpName));
    core::CloseLocalAdapter(handle);
  }
  return Dump_WriteStringToTxtFile(txt, lines.text().c_str(), kHbaInfo, "Firmware Version");
}

uint32_t Dump_FFSBootBiosVersion(const AdapterFacts& f, FILE* txt) {
  uint8_t enable = 0;
  const bool read = kvtaccess::SC_GetBootBiosEnable(static_cast<uint32_t>(f.board), &enable) == 0;
  // A failed read is folded into state 2, so the versions below need one test. The state line
  // tells the two apart: a failed read prints "unknown", a state of 2 that was really read prints
  // "2".
  const uint32_t state = read ? enable : 2;
  kvtaccess::CntlAddlAttributes cntl{};
  // The version query is skipped when its values would not be shown. 'cntl' starts zeroed, so
  // fields the query does not fill print as empty.
  if (read && state != 2) kvtaccess::SC_PerformCommonGetCntlAddlAttributes(static_cast<uint32_t>(f.board), &cntl);
  auto version = [&](const char* text, size_t size) { return state == 2 ? std::string("unknown") : Field(text, size); };
  Lines lines(kSectionText);
  lines.add("Boot Bios State", read ? std::to_string(enable) : "unknown")
      .add("FC Universal BIOS Version", version(cntl.universalBiosVersion, sizeof cntl.universalBiosVersion))
      .add("FC x86 BIOS Version", version(cntl.x86BiosVersion, sizeof cntl.x86BiosVersion))
      .add("FC EFI BIOS Version", version(cntl.efiBiosVersion, sizeof cntl.efiBiosVersion))
      .add("FC FCODE Version", version(cntl.fcodeVersion, sizeof cntl.fcodeVersion));
  return Dump_WriteStringToTxtFile(txt, lines.text().c_str(), kHbaInfo, "Boot Bios Version");
}

// Writes to the text report alone. The identity comes from attribute queries keyed by the address
// in the facts, not from the adapter fields that the FC sections use.
void CnaSections(const AdapterFacts& f, FILE* txt, uint32_t kind) {
  const uint8_t* w = f.wwn;
  std::string model = "Model: " + CnaText(w, 0x204) + "\n Description: " + CnaText(w, 0x205);
  // The hardware version is optional: its line is added when the query succeeds and is otherwise
  // missing, whereas model and description always keep their labels.
  char hw[256] = {};
  if (core::CnaGetAttributeText(w, 0x208, hw, sizeof hw) == 0) model += "\n HW Version: " + Field(hw);
  Dump_WriteStringToTxtFile(txt, model.c_str(), kCnaInfo, "Adapter Model");
  // The same bytes of the facts hold either address form: an FCoE port shows eight bytes as a
  // WWPN, the other kinds show the first six as a MAC address.
  const std::string address = kind == kAdapterCnaFcoe ? WwnText(w, 8, ":") : WwnText(w, 6, "-");
  Dump_WriteStringToTxtFile(txt, Lines(kSectionText).add("Port WWPN/MAC", address).text().c_str(), kCnaInfo,
                            "Port WWPN/MAC");
  Dump_WriteStringToTxtFile(txt, Lines(kSectionText).add("Adapter Serial Number", CnaText(w, 0x203)).text().c_str(),
                            kCnaInfo, "Adapter Serial Number");
  Lines firmware(kCnaFirmwareText);
  firmware.add("Firmware Version", CnaText(w, 0x20A)).add("Operational FW Version", CnaText(w, 0x210));
  // Versions that an adapter may lack. An id whose query fails adds no line, unlike the two
  // versions above, which keep their label with an empty value. The table's order is the order in
  // the report.
  static constexpr std::pair<uint32_t, const char*> kFurther[] = {
      {0x209, "Start-up Boot Code Version"}, {0x23E, "FCoE Universal Version"}, {0x23F, "FCoE x86 BIOS Version"},
      {0x240, "FCoE EFI Version"},          {0x241, "FCoE FCODE Version"},     {0x242, "UEFI BIOS Version"},
      {0x243, "UEFI NIC Version"},          {0x244, "UEFI FCODE Version"},     {0x245, "UEFI iSCSI Version"},
      {0x23C, "IPL Filename"},              {0x23D, "NCSI Version"}};
  for (const auto& [id, label] : kFurther) {
    char text[256] = {};
    if (core::CnaGetAttributeText(w, id, text, sizeof text) == 0) firmware.add(label, Field(text));
  }
  Dump_WriteStringToTxtFile(txt, firmware.text().c_str(), kCnaInfo, "Firmware Version");
  uint32_t state = 0;
  core::CnaGetAttributeValue(w, 0x214, &state);
  Lines boot(kSectionText);
  boot.add("Boot Bios State", std::to_string(state)).add("Boot Bios Version", state == 2 ? "unknown" : CnaText(w, 0x216));
  Dump_WriteStringToTxtFile(txt, boot.text().c_str(), kCnaInfo, "Boot Bios Version");
}

// The index is the region number, and Dump_ConfigRegions runs from 0 to 32 over it. A new region
// needs its title here, the array size and that loop's bound changed together.
const char* const kRegionTitles[33] = {
    "Config Region 0: Non-volatile Params",        "Config Region 1: reserved",
    "Config Region 2: reserved",                   "Config Region 3: reserved",
    "Config Region 4: Wake-up Params",             "Config Region 5: PCI Config, Default",
    "Config Region 6: PCI Config, Alternate 1",    "Config Region 7: PCI Config, Alternate 2",
    "Config Region 8: Boot Params, x86, Basic",    "Config Region 9: Boot Params, x86, Extended",
    "Config Region 10: Boot Params, EFI",          "Config Region 11: reserved",
    "Config Region 12: reserved",                  "Config Region 13: reserved",
    "Config Region 14: VPD",                       "Config Region 15: Diagnostic Trace",
    "Config Region 16: reserved",                  "Config Region 17: Physical Environment NV Params",
    "Config Region 18: reserved",                  "Config Region 19: reserved",
    "Config Region 20: reserved",                  "Config Region 21: Saved Wakeup Params",
    "Config Region 22: reserved",                  "Config Region 23: reserved",
    "Config Region 24: reserved",                  "Config Region 25: reserved",
    "Config Region 26: reserved",                  "Config Region 27: reserved",
    "Config Region 28: reserved",                  "Config Region 29: reserved",
    "Config Region 30: reserved",                  "Config Region 31: reserved",
    "Config Region 32: IEEE Address"};

std::string WakeupText(const uint8_t* data, uint32_t length) {
  // Fifteen words are what the text uses: two for the initial load, one for the flags and two for
  // each of the six ids. A shorter region leaves the missing words at zero, and a longer one is
  // cut.
  uint32_t w[15] = {};
  std::memcpy(w, data, std::min<uint32_t>(length, sizeof w));
  std::string text = Format("%s: %08x %08x", "Initial Load", w[0], w[1]) + Format("\n %s: %08x", "Flags       ", w[2]);
  const char* labels[] = {"Boot Bios ID", "SLI-1 ID    ", "SLI-2 ID    ", "SLI-3 ID    ", "SLI-4 ID    ", "E-Rom ID    "};
  // The pairs start at word 3: i = 0 takes words 3 and 4, and i = 5 takes words 13 and 14, the
  // last of the array.
  for (int i = 0; i < 6; ++i) text += Format("\n %s: %08x %08x", labels[i], w[3 + 2 * i], w[4 + 2 * i]);
  return text;
}

}  // namespace

// Several type numbers share a name. A number without a case, such as the -1 that
// Dump_DriverVersion starts from, ends at the final "Unknown", so the result is never null.
const char* DriverTypeName(int32_t type, bool readable) {
  if (!readable) return "Unknown";
  switch (type) {
    case 0: return "Windows FC Port";
    case 1: return "Windows SCSIport Miniport";
    case 2: return "Windows Storport Miniport";
    case 3: return "Solaris gnfc";
    case 4: case 5: case 7: case 8: case 13: return "Linux gnfc";
    case 6: case 9: return "Solaris Leadville";
    case 10: return "Windows CNA";
    case 11: return "Windows FCoE Storport Miniport";
    case 12: return "Windows FC Storport Miniport";
    case 14: return "Windows GNFCoE";
  }
  return "Unknown";
}

// Walks tagged sections, each led by a tag byte and a 16-bit size. 0x82 gives the name, 0x90 a
// list of keyword fields shown as text, and 0x91 a keyword field shown in hex. Sizes come from the
// adapter's data, so reads are held to 'length'. Data that does not open with the name tag is
// refused as a whole; later damage ends the walk and keeps the text gathered so far.
std::string DecodedVpdText(const uint8_t* data, uint32_t length) {
  if (length == 0 || data[0] != 0x82) return "Bad VPD Data";
  std::string text;
  auto value = [&](size_t at, size_t n) {
    // The size is cut to 1023 and to the bytes left: with length 100, a value of 20 bytes at 90
    // gives 10. Inside that range a zero byte ends the text early.
    n = std::min({n, size_t{1023}, length > at ? length - at : 0});
    return std::string(reinterpret_cast<const char*>(data + at), strnlen(reinterpret_cast<const char*>(data + at), n));
  };
  size_t at = 0;
  while (at + 3 <= length) {
    const uint8_t tag = data[at];
    const size_t size = plat::LoadU16(data, at + 1);
    // A section that claims more than the data holds ends at 'length', so the outer loop then
    // stops instead of stepping past the buffer.
    const size_t body = at + 3, end = std::min<size_t>(body + size, length);
    if (tag == 0x82) {
      text += "Name: " + value(body, size);
      at = end;
    } else if (tag == 0x90) {
      // A field is two keyword letters, a size byte and the value: a 5-byte value moves k by 8. A
      // zero keyword or "RV" ends the list, but 'at' still goes to the section's end, so a section
      // behind it is found.
      for (size_t k = body; k + 3 <= end;) {
        const std::string keyword(reinterpret_cast<const char*>(data + k), 2);
        if (keyword[0] == 0 || keyword == "RV") break;
        const size_t n = data[k + 2];
        text += "\n " + keyword + ": " + value(k + 3, n);
        k += 3 + n;
      }
      at = end;
    } else if (tag == 0x91) {
      if (body + 3 > length) break;
      const std::string keyword(reinterpret_cast<const char*>(data + body), 2);
      // The value is cut to the bytes behind the field's header: with length 100 and body 90 at
      // most 7 are shown. The check above has made sure that the three header bytes exist.
      const size_t n = std::min<size_t>(data[body + 2], length - std::min<size_t>(length, body + 3));
      text += "\n " + keyword + ": ";
      for (size_t i = 0; i < n; ++i) text += Format("%02x ", data[body + 3 + i]);
      at = body + 3 + n;
    } else {
      break;
    }
  }
  return text;
}

uint32_t Dump_RevisionInfo(const AdapterFacts& facts, FILE* txt, FILE* dmp, uint32_t kind) {
  TraceDump("\nEPT: Dump_RevisionInfo");
  Dump_OSVersion(txt, dmp);
  // These two kinds take driver name and version from the CNA attributes, in the text report
  // alone. The other kinds, FCoE functions included, use the adapter facts and can also get a
  // record.
  if (kind == kAdapterCnaMac || kind == kAdapterCnaOther) Dump_CnaDriverVersion(facts, txt);
  else Dump_DriverVersion(facts, txt, dmp);
  Dump_SVManagerVersion(txt, dmp);
  return kDumpOk;
}

uint32_t Dump_AdapterInfo(const AdapterFacts& facts, FILE* txt, FILE* dmp, uint32_t kind) {
  TraceDump("\nEPT: Dump_AdapterInfo");
  if (kind == kAdapterFc || kind == kAdapterKorsitFc || kind == kAdapterKorsitCna) {
    Dump_Model(facts, txt, dmp);
    Dump_SerialNumber(facts, txt, dmp);
    if (kind == kAdapterFc) {
      Dump_FirmwareVersion(facts, txt, dmp);
      Dump_BootBiosVersion(facts, txt, dmp);
      Dump_WWN(facts, txt, dmp);
      const bool driverDump = CurrentDumpKind() == DumpKind::Driver;
      // These boards go without transceiver data in a driver-initiated dump, but keep it in dumps
      // of other kinds. A negative board number always skips it, since Dump_Lmsd takes the number
      // as unsigned.
      const bool noTransceiver = facts.board >= 0 && (kvtaccess::IsFcoeBridgeBoard(facts.board) != 0 ||
                                                      kvtaccess::IsF100OrFC40Board(facts.board) != 0);
      if (!(driverDump && noTransceiver) && facts.board >= 0) Dump_Lmsd(static_cast<uint32_t>(facts.board), txt);
    } else {
      // The two Korsit kinds get their firmware and boot versions from SLI-4 queries, in the text
      // report alone, and have no WWN section.
      Dump_FFSFirmwareVersion(facts, txt);
      Dump_FFSBootBiosVersion(facts, txt);
    }
    return kDumpOk;
  }
  CnaSections(facts, txt, kind);
  // An FCoE function appears twice: first under the CNA heading from its attributes, then here
  // under the HBA heading from the adapter facts, where binary records are possible.
  if (kind == kAdapterCnaFcoe) {
    Dump_Model(facts, txt, dmp);
    Dump_WWN(facts, txt, dmp);
    Dump_SerialNumber(facts, txt, dmp);
  }
  return kDumpOk;
}

// Returns the read's own status when the transceiver cannot be read, and nothing is written then.
// Otherwise each part appears if its valid flag is set, so a module without diagnostics still
// shows its identity.
uint32_t Dump_Lmsd(uint32_t board, FILE* txt) {
  TraceDump(Format("\nEPT: Dump_Lmsd: Board=%x", board));
  uint8_t a0[256] = {}, a2[256] = {};
  kvtaccess::TransceiverInfo info{};
  if (const int status = kvtaccess::ReadTransceiverData(board, a0, a2, &info); status != 0)
    return static_cast<uint32_t>(status);
  // The raw pages go out whole, ahead of the decoded text, so values the decoding below does not
  // cover can still be looked up.
  if (info.IdValid) Dump_WriteBytesToTxtFile(txt, a0, 256, kHbaInfo, "Link Module Serial Data: Page A0");
  if (info.DiagValid) Dump_WriteBytesToTxtFile(txt, a2, 256, kHbaInfo, "Link Module Serial Data: Page A2");
  std::string text;
  if (info.VendorTextValid) {
    text += Format(" VendorName:    %s\n", Field(info.VendorName).c_str());
    text += Format(" VendorOui:     %02x-%02x-%02x\n", info.VendorOui[0], info.VendorOui[1], info.VendorOui[2]);
    text += Format(" VendorPN:      %s\n", Field(info.VendorPN).c_str());
    text += Format(" VendorRev:     %s\n", Field(info.VendorRev).c_str());
    text += Format(" VendorSN:      %s\n", Field(info.VendorSN).c_str());
    text += Format(" DateCode:      %s\n\n", Field(info.DateCode).c_str());
  }
  if (info.IdValid) {
    text += Format(" Identifier:    %xh\n ExtIdentifier: %xh\n Connector:     %xh\n Wavelength:    %d nm\n\n",
                   info.Identifier, info.ExtIdentifier, info.Connector, info.Wavelength);
  }
  if (info.DiagValid) {
    text += Format(" Temperature:   %6.2f C\n Vcc:           %6.2f V\n TxBiasCurrent: %6.2f mA\n", info.Temperature,
                   info.Vcc, info.TxBiasCurrent);
    text += Format(" TxPower:       %6.2f mW\n RxPower:       %6.2f mW\n\n", info.TxPower, info.RxPower);
  }
  return Dump_WriteRawToTxtFile(txt, text.c_str());
}

uint32_t Dump_DriverParamsTable(const uint8_t* wwn, FILE* txt, FILE* dmp) {
  uint32_t count = 0;
  // The count must be known before the rows are made: it bounds both loops below. A failure here
  // writes no section at all.
  if (const uint32_t status = kvtaccess::GetDriverParamCount(wwn, &count); status != 0) return status;
  const kvtaccess::DriverParamList& list = kvtaccess::ThreadDriverParamList();
  std::string text = "IDX                     string      Low     High      Def      Cur  Exp  Dyn";
  auto row = [&](uint32_t i, const std::string& name, uint32_t low, uint32_t high, uint32_t def, uint32_t cur,
                 uint16_t exp, uint16_t dyn) {
    // Names are padded on the left to 25 characters and cut there, which keeps the columns under
    // the heading. The numbers are hexadecimal without a prefix.
    const std::string line = Format("\n  %02x: %25.25s %8x %8x %8x %8x %4x %4x", i, name.c_str(), low, high, def, cur, exp, dyn);
    if (text.size() + line.size() < kTableText) text += line;
  };
  // Both lists are tried, each bounded by the count and by its own size, so an empty list adds no
  // rows and a count larger than the list reads nothing past its end. The index restarts at 0 for
  // the second list.
  for (uint32_t i = 0; i < count && i < list.miniport.size(); ++i) {
    const auto& e = list.miniport[i];
    row(i, Field(e.name), e.low, e.high, e.defaultValue, e.currentValue, e.flags, e.activation);
  }
  for (uint32_t i = 0; i < count && i < list.port.size(); ++i) {
    const auto& e = list.port[i];
    row(i, Field(e.name), e.low, e.high, e.defaultValue, e.currentValue, e.flags, e.activation);
  }
  return Section(txt, dmp, kSidParamTable, "Driver Parameters: Table", "", text, true);
}

uint32_t Dump_WindowsDriverParams(const uint8_t* wwn, FILE* txt, FILE* dmp) {
  const int32_t board = core::GetBoardNumberFromWwn(wwn);
  if (board < 0) return kDumpUnknownPort;
  char service[256] = {};
  if (kvtaccess::GetDriverServiceName(static_cast<uint32_t>(board), service) != 0) return kDumpError;
  const std::string svc = Field(service);
  // A missing value comes back empty and its line is left out. A long one is cut to 2048
  // characters, so that one entry cannot take up the whole text.
  auto value = [](const std::string& key, const char* name) {
    auto v = plat::reg::getString(plat::reg::Hive::LocalMachine, key, name);
    if (v && v->size() > 2048) v->resize(2048);
    return v;
  };
  std::string text;
  // The setting for all devices comes first and is assigned without a room check: with its value
  // cut to 2048 characters it stays below kRegistryText.
  if (auto v = value(Format("System\\CurrentControlSet\\Services\\%s\\Parameters\\Device", svc.c_str()), "DriverParameter"))
    text = "Device:           " + *v;
  auto add = [&](const std::string& item) {
    if (text.size() + item.size() < kRegistryText) text += item;
  };
  const uint32_t adapters = core::GetNumberOfLocalAdapters();
  // Two passes keep the report grouped: first the entries by device number, then those by WWPN. In
  // this pass the WWPN query merely tests that adapter i answers; its result is not used for the
  // key.
  for (uint32_t i = 0; i < adapters; ++i) {
    uint8_t w[8];
    if (core::KvtGetWwpn(static_cast<int32_t>(i), w) != 0) {
      core::LogPrintf(core::RmLogFile.load(), "ERROR: Dump_WindowsDriverParams: KvtGetWwpn() failed");
      continue;
    }
    if (auto v = value(Format("System\\CurrentControlSet\\Services\\%s\\Parameters\\Device%d", svc.c_str(), static_cast<int>(i)),
                       "DriverParameter"))
      add(Format("\n Device%d:          ", static_cast<int>(i)) + *v);
  }
  for (uint32_t i = 0; i < adapters; ++i) {
    uint8_t w[8];
    // The same failure was already logged in the first pass, so this one moves on without a
    // message.
    if (core::KvtGetWwpn(static_cast<int32_t>(i), w) != 0) continue;
    // The key is named by the WWPN as 16 lower-case hex digits without separators: the bytes 10 00
    // 00 followed by others give a name that starts with "100000".
    const std::string name = WwnText(w, 8, "");
    if (auto v = value(Format("System\\CurrentControlSet\\Services\\%s\\Parameters\\%s", svc.c_str(), name.c_str()),
                       "Parameters"))
      add(Format("\n %s: ", name.c_str()) + *v);
  }
  return Section(txt, dmp, kSidParamRegistry, "Driver Parameters: Registry Entries", "", text, true);
}

// The two parts do not depend on each other: the registry entries are tried even when the
// parameter table could not be read.
uint32_t Dump_DriverParams(const uint8_t* wwn, FILE* txt, FILE* dmp) {
  TraceDump("\nEPT: Dump_DriverParams");
  Dump_DriverParamsTable(wwn, txt, dmp);
  Dump_WindowsDriverParams(wwn, txt, dmp);
  return kDumpOk;
}

uint32_t Dump_ConfigRegion(uint32_t board, FILE* txt, FILE* dmp, uint32_t region, const char* title) {
  std::vector<uint8_t> data(1000, 0);
  uint32_t length = 0;
  // A region the board does not give returns its status here, before anything is written, so it
  // leaves no empty section behind.
  if (const int status = kvtaccess::DumpConfigRegion(board, kvtaccess::kDumpConfigRegion, region, 1000, &length,
                                                      data.data());
      status != 0)
    return static_cast<uint32_t>(status);
  // The reported length is held to the buffer and to whole words: 1003 becomes 1000 and 30 becomes
  // 28. The hex text, the binary block and the decoders below all use this length.
  length = std::min<uint32_t>(length, 1000) & ~3u;
  std::string text;
  for (uint32_t i = 0; i < length / 4; ++i) {
    // Eight words go on a line; the break comes before words 8, 16 and so on, so the text neither
    // starts nor ends with one.
    if (i > 0 && i % 8 == 0) text += "\n ";
    text += Format("%08x, ", plat::LoadU32(data.data(), 4 * i));
  }
  Dump_WriteStringToTxtFile(txt, text.c_str(), kRegionData, title);
  uint32_t status = Dump_WriteHostBlockToDmpFile(dmp, data.data(), length, kSidRegion, kRegionData, title, false);
  // Regions 4 and 14 get a second, decoded section under the same title after the hex words. The
  // status returned for them is that of the decoded text, which replaces the block record's.
  if (region == 4) status = Dump_WriteStringToTxtFile(txt, WakeupText(data.data(), length).c_str(), kRegionData, title);
  if (region == 14) status = Dump_WriteStringToTxtFile(txt, DecodedVpdText(data.data(), length).c_str(), kRegionData, title);
  return status;
}

uint32_t Dump_ConfigRegions(uint32_t board, FILE* txt, FILE* dmp) {
  TraceDump("\nEPT: Dump_ConfigRegions");
  if ((core::RmIniSettings.DBG_MODE.load() & core::kDbgDumpWithoutConfigRegions) != 0) return kDumpOk;
  // Statuses are dropped, so a region that cannot be read is passed over and the next one follows.
  // Regions titled as reserved are read like the others.
  for (uint32_t r = 0; r <= 32; ++r) Dump_ConfigRegion(board, txt, dmp, r, kRegionTitles[r]);
  return kDumpOk;
}

}  // namespace dump
