#include "access/FamilyCode.h"

#include <cstdio>
#include <cstring>

#include "access/BoardPredicates.h"
#include "access/MboxQueries.h"
#include "access/MiniportBoards.h"
#include "access/MiniportMailbox.h"
#include "access/PciConfig.h"
#include "access/ZdlCalls.h"
#include "adapterid/VendorIds.h"
#include "base/Trace.h"

namespace kvtaccess {
namespace {

constexpr uint32_t kDualChannelMarkerAddress = 0x788;
constexpr uint32_t kDualChannelMarker = 0x7FFFC;
constexpr uint8_t kMultiFunctionHeader = 0x80;

// Revision bits 12-27 of a READ_REV word; 0 when no bit above bit 3 is set.
bool HasRevision(uint32_t word) { return (word & ~0xFu) != 0; }
uint16_t RevisionBits(uint32_t word) { return static_cast<uint16_t>(word >> 12); }

// Answers about the board that cost a request, asked only when a row of the
// family table needs them.
class BoardProbe {
 public:
  explicit BoardProbe(uint32_t board) : board_(board), entry_(MiniportBoard(board)) {}
  uint32_t Device() const { return entry_.DeviceId(); }
  // Configuration byte 0x0E is exactly 0x80; a failed read is not.
  bool MultiFunction() const {
    uint8_t config[256];
    return ReadPciCfg(board_, config, 0, sizeof config) == 0 && config[0x0E] == kMultiFunctionHeader;
  }
  bool Sibling() const { return HasSiblingPciFunction(static_cast<int32_t>(board_), entry_.pciBus, entry_.pciSlot); }
  // A failed read counts as a first word of 0.
  uint32_t DualChannelMarker() const {
    uint32_t first = 0, second = 0;
    ReadDualChannelMarker(static_cast<int32_t>(board_), &first, &second);
    return first;
  }
  int32_t Board() const { return static_cast<int32_t>(board_); }

 private:
  uint32_t board_;
  const MiniportBoardEntry entry_;
};

bool DeviceIn(uint32_t device, std::initializer_list<uint32_t> list) {
  for (uint32_t d : list)
    if (d == device) return true;
  return false;
}

uint32_t FamilyByRevision(uint16_t revision, const BoardProbe& p) {
  const uint32_t dev = p.Device();
  switch (revision) {
    case 0x0012:
      if (dev == 0xF0A1) return 0xF0A1;
      if (dev == 0xF0A5) return p.Sibling() ? 0xFDA5 : 0xF0A5;
      if (dev == 0xFC00) return 0xFC00;
      return p.Sibling() ? 0xFA0D : 0xFA00;
    case 0x0020:
      return 0xF700;
    case 0x0021:
      return 0xF800;
    case 0x0025:
      return 0xF802;
    case 0x0026:
      return dev == 0xF095 ? 0xF295 : 0xF902;
    case 0x0028:
      return dev == 0xF095 ? 0xF095 : 0xF900;
    case 0x0038:
      if (dev == 0xF098) return 0xF098;
      return p.DualChannelMarker() == kDualChannelMarker ? 0xF98D : 0xF980;
    case 0x0364:
      if (dev == 0xFD00) return p.MultiFunction() ? 0xFD0D : 0xFD00;
      if (dev == 0xFC10) return p.MultiFunction() ? 0xFC1D : 0xFC10;
      if (DeviceIn(dev, {0xF0D5, 0xF0D1, 0xFD11, 0xFD12})) return dev;
      return 0xFD00;
    case 0x0510:
      return DeviceIn(dev, {0xF0F5, 0xF0F6, 0xF0F7}) ? dev : 0xF0F5;
    case 0x0577:
      if (dev == 0xFE00) return p.MultiFunction() ? 0xFE0D : 0xFE00;
      if (dev == 0xFC20) return p.MultiFunction() ? 0xFC2D : 0xFC20;
      if (dev == 0xFE05) return p.MultiFunction() ? 0xFED5 : 0xFE05;
      if (DeviceIn(dev, {0xF0E5, 0xF0E1, 0xFE11, 0xFE12, 0xFE04})) return dev;
      return 0xFE00;
    case 0x1004:
      if (dev == 0xF100) {
        if (IsF10BFamilyBoard(p.Board())) return 0xF10B;
        if (IsF10AFamilyBoard(p.Board())) return 0xF10A;
        if (IsF338FFamilyBoard(p.Board())) return 0x338F;
        return 0xF100;
      }
      if (DeviceIn(dev, {0xF015, 0xF011, 0xF104, 0xF112, 0xF111, 0xF180, 0xFC40})) return dev;
      return 0xF100;
    case 0x1ACC:
      return 0x1AE5;
    case 0x2634: {
      if (dev == 0xFC50) return 0xFC50;
      if (dev == 0xE100) {
        uint32_t code = 0;
        return GetE100FamilyCode(p.Board(), &code) ? code : 0xE100;
      }
      if (dev == 0xE131) return 0xE131;
      return 0xE100;
    }
    case 0x4838:
      return 0xFB00;
    default:
      return DeviceIn(dev, {0x0704, 0x0214, 0x0714, 0x0724, 0xE200, 0xE260, 0xE300}) ? dev : 0;
  }
}

}  // namespace

uint32_t GetAdapterFamily(uint32_t board) {
  if (board >= MAXHOSTADAPTERS) {
    std::printf("GetAdapterFamily: board >= MAXHOSTADAPTERS. board=%d\n", static_cast<int>(board));
    return 0;
  }
  const BoardProbe probe(board);
  const uint32_t dev = probe.Device();
  if (dev >= 0xF300 && dev <= 0xF3FF) return 0xF300;
  if (dev == 0xF085) return 0xF085;
  return FamilyByRevision(GetChipRevisionCode(board), probe);
}

uint16_t GetChipRevisionCode(uint32_t board) {
  ZDL_DriverInfo info{};
  info.version = 4;
  if (ZdlGetDrvInfo(board, &info) == 0 && info.sliMode == 4) {
    uint8_t reply[kSli4MailboxSize];
    if (ReadRev4(board, reply) != 0) return 0;
    const uint32_t word2 = plat::mbox::Word(reply, 2);
    return HasRevision(word2) ? RevisionBits(word2) : 0;
  }
  uint8_t mailbox[kMailboxSize];
  if (ReadRev(board, mailbox, 0) != 0 && ReadRev(board, mailbox, 1) != 0) return 0;
  const uint32_t word2 = plat::mbox::Word(mailbox, 2);
  const uint32_t word3 = plat::mbox::Word(mailbox, 3);
  if (HasRevision(word2) && MiniportBoard(board).DeviceId() != 0xF700) return RevisionBits(word2);
  return RevisionBits(word3);
}

int ReadDualChannelMarker(int32_t board, uint32_t* first, uint32_t* second) {
  uint32_t words[2] = {};
  const int status = DumpMemory(static_cast<uint32_t>(board), words, kDualChannelMarkerAddress, 2);
  if (status == 0) {
    if (first) *first = words[0];
    if (second) *second = words[1];
  }
  return status;
}

int HasSiblingPciFunction(int32_t board, uint32_t bus, uint32_t slot) {
  for (uint32_t other = 0; other < MAXHOSTADAPTERS; ++other) {
    if (static_cast<int32_t>(other) == board) continue;
    const MiniportBoardEntry& e = MiniportBoard(other);
    if (e.scsiPort < 0) continue;  // a free slot reads as bus 0, slot 0: no sibling
    if (e.pciBus == bus && (e.pciSlot & 0x1F) == (slot & 0x1F) && (e.pciSlot & 0xE0) != (slot & 0xE0)) return 1;
  }
  return 0;
}

int GetE100FamilyCode(int32_t board, uint32_t* code) {
  if (code == nullptr) return 0;
  uint16_t dev = 0, ven = 0, sub = 0, subVen = 0;
  uint8_t rev = 0, hdr = 0;
  if (GetPciIds(static_cast<uint32_t>(board), &dev, &ven, &sub, &subVen, &rev, &hdr) != 0) return 0;
  switch (dev) {
    case 0xE100:
      if (subVen == adapterid::OemVendorIdA && sub == 0x323A)
        *code = 0xE10A;
      else if (subVen == adapterid::OemVendorIdA && sub == 0x323C)
        *code = 0xE10C;
      else
        *code = 0xE100;
      return 1;
    case 0xFC50:
      *code = 0xFC50;
      return 1;
    case 0xE131:
      *code = 0xE131;
      return 1;
    default:
      return 0;
  }
}

}  // namespace kvtaccess
