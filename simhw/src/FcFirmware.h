// The simulated Fibre Channel firmware beyond the engine's own commands: SLI_CONFIG
// sub-commands (common, FCoE and vendor) with the flash file system and the
// boot entries, the flash layout and the preparation of configuration
// regions on older adapters, the FRU VPD, and the transceiver pages.
//
// Persistent board state (simhw/Host.h) of these answers:
//   "ffs"            {object name: hex}   the flash file system (laid out
//                                          from the lab until first changed)
//   "ffsStaging"     {object name: hex}   a write in pieces not yet complete
//   "changeStatus"   number               change status of completed writes
//                                          (default: 2 for "/prg", else 0)
//   "bootEntries"    [hex]                72-byte boot entries
//   "bootBiosEnable" number
//   "oemIndicator"   bool
//   "fec", "faPwwn"  bool                 the feature switches in effect
//   "forcedSpeed"    number
//   "dport"          {"supported", "enabled", "running"}
//   "linkDiagState"  number
//   "flashLayout"    number               older boards: the layout word
//                                          (default 0x20000)
//   "flashRegions"   [number]             older boards: regions created in
//                                          flash (default 0, 4, 8, 16, 32)
//   "erased"         [number]             flash areas erased since
//   "fruVpd"         hex                  the FRU VPD (default from the lab)
//   "loadList"       {"programs": [{"id": [w4, w5], "flash", "size",
//                     "header3", "linkBase", "version", "pointerLowBits",
//                     "free"}], "loop": bool, "empty": bool}
//                                          the flash load list (default: no
//                                          program); 0x1D frees an entry,
//                                          0x1C adds one
//   "flashTop"       number               where the next downloaded program
//                                          goes in the 4 MiB flash
//   "imagesByAddress" [{"base", "bytes"}] images loaded by address (0x01)
//   "areas"          [{"areaId", "address", "bytes"}]  areas LOAD_AREA wrote
//   "loadAreaErasePolls" number, "loadAreaEraseEndless" bool
//   "expRomPolls"    number, "expRom" [w0, w1]  the expansion-ROM reload
//   "kek"            {"id", "supported", "zeroized"}   the download key
//                                          (answers/FlashSecurity.cpp): a
//                                          signed program must name "id"
//                                          (0x1C answers 0xF0B on the last
//                                          block otherwise; no id: any key)
//   "sfp"            {"present", "qsfp", "a0", "a2"}   the transceiver
#pragma once
#include <optional>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MailboxEngine.h"

namespace simhw::fw {

// Mailbox commands of this module (rows of the engine's table).
uint16_t flashErase(mbox::Call& c);  // 0x01
uint16_t readFruVpd(mbox::Call& c);  // 0x35
uint16_t sliConfig(mbox::Call& c);   // 0x9B
uint16_t deleteProgram(mbox::Call& c);  // 0x1D
uint16_t downloadProgram(mbox::Call& c);  // 0x1C
uint16_t loadArea(mbox::Call& c);         // 0x81
uint16_t loadExpRom(mbox::Call& c);       // 0x9C
// The same answers for a download's middle blocks, straight from the
// mailbox (mbox::DirectCommand).
bool programBlockDirect(const FunctionRef& f, uint8_t* mb, uint16_t& status);  // 0x1C
bool areaChunkDirect(const FunctionRef& f, uint8_t* mb, uint16_t& status);     // 0x81
// Command 0x01 also loads an image by flash address: told from the region
// erase by its flags word (no erase key).
bool isLoadByAddress(uint32_t flagsWord);
uint16_t loadByAddress(mbox::Call& c);
uint16_t security(mbox::Call& c);       // 0xF9 (answers/FlashSecurity.cpp)
// At a reset an older board starts the programs its wakeup parameters
// name: their versions become the ones it reports ("runningFirmware",
// "runningOptionRom"; the lab's until then).
void startWakeupPrograms(const FunctionRef& f);
std::string runningFirmwareVersion(const FunctionRef& f);
std::string runningOptionRomVersion(const FunctionRef& f);

// Hooks of the engine's own commands.
// DUMP type 3: a transceiver page (region 0xA0 or 0xA2).
uint16_t dumpTransceiver(mbox::Call& c);
// The 256 bytes of page 0xA0 or 0xA2 in the module's own order; none
// without a module (the lab's port, or the board's state "sfp").
std::optional<std::vector<uint8_t>> transceiverPage(const FunctionRef& f, uint32_t address);
// The same of a converged adapter's port, whose module carries Ethernet
// ('inserted': a module is in the cage whatever the lab says).
std::optional<std::vector<uint8_t>> ethernetModulePage(const Adapter& adapter, const Port& port, uint32_t address,
                                                       bool linkUp, uint32_t speedGb, bool inserted = false);
// The flash of a shipped older board (Adapter::shippedFlash) as board
// state: its load list of the lab's firmware, SLI overlays and boot BIOS,
// and the wakeup parameters (region 4) that start them.
nlohmann::json shippedFlashState(const Adapter& adapter);
// A program id's version bits for a version text such as "2.02A1".
uint32_t versionBits(const std::string& text);
// Adapter memory words the firmware keeps (the flash layout pointer and the
// layout); false for an ordinary word.
bool memoryWord(const FunctionRef& f, uint32_t address, uint32_t& value);
// UPDATE_CFG requests other than a write of existing region data, and the
// refusal of a write to a region an older board has not created. True when
// the request was answered here (status in 'status').
bool updateCfgRequest(mbox::Call& c, uint16_t& status);
// READ_CONFIG word 1 (bit 30: fabric-assigned WWPN on) and the topology
// reply's word 2 (bit 13: FEC active).
uint32_t readConfigWord1(const FunctionRef& f);
uint32_t topologyWord2(const FunctionRef& f);

// Shared helpers.
inline bool isSli4(const FunctionRef& f) { return f.fn->driverInfo.sliMode == 4; }
inline uint32_t scsiPort(const FunctionRef& f) { return static_cast<uint32_t>(f.fn->scsiPort); }
std::string hexOf(const uint8_t* data, size_t n);
inline std::string hexOf(const std::vector<uint8_t>& v) { return hexOf(v.data(), v.size()); }
std::vector<uint8_t> bytesOf(const std::string& hex);
// Set a u32 / u16 / byte at 'at' of a little-endian block.
inline void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint32_t get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The FRU VPD of a board (1536 bytes).
std::vector<uint8_t> fruVpd(const FunctionRef& f);
// The flash file system's answer to an object sub-command (opcode 0xAB to
// 0xAE, 0x23), header at 'h'; false when the opcode is not an object one.
bool flashObjectCommand(mbox::Call& c, uint8_t* h, uint16_t& status);
// One object of the board's flash file system (absent: nullopt), and its
// replacement (nullopt deletes it).
std::optional<std::vector<uint8_t>> flashObject(const FunctionRef& f, const std::string& name);
void putFlashObject(const FunctionRef& f, const std::string& name, const std::optional<std::vector<uint8_t>>& bytes);

}  // namespace simhw::fw
