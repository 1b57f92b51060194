/*
 * Reads each local board, records its port in the engine's lists and builds the queue of ports the
 * cycle will query. BuildDiscoPortsList keeps its arguments in members, clears the seen marks and
 * change flags, and hands the boards to BoardPass, which marks the targets behind Fibre Channel
 * ports and compares iSCSI ports with what the main list holds. On a lite pass a changed link or
 * virtual function count ends the work early; otherwise the seen marks are compared with the
 * previous ones and LiteCheck trims the queue. A non-zero result drops the queue, and the caller
 * then runs a full pass.
 */
#include "scan/LocalPorts.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "plat/bytes.h"
#include "scan/DiscoLog.h"
#include "scan/PortGather.h"
#include "scan/RmCalls.h"

namespace scan {

namespace {

constexpr uint32_t kFirstBoardRoom = 256;
constexpr uint32_t kFirstNodeRoom = 256;
constexpr int kBusyAttempts = 3;
constexpr uint32_t kIscsiNamesBytes = 2316;
constexpr uint32_t kIscsiDefaultsBytes = 64;
constexpr size_t kInitiatorNameAt = 0, kAliasAt = 256, kDefaultNameAt = 512;
constexpr uint32_t kVfFirstRoom = 64;
constexpr uint32_t kBoth = logclass::kInBand | 0x10;  // the class 0x12 messages
constexpr uint32_t kErrorsAndOob = logclass::kErrors | logclass::kOobErrors;

// Meaningful only once GetLocalHBAInfoV4 has been given the entry; before that the pass has set
// nothing in it but BoardNumber.
uint32_t LinkOf(const BoardRecord& board) {
  return plat::LoadU32(reinterpret_cast<const uint8_t*>(&board.entry), 20);
}

// strnlen bounds the read, so a number that fills the whole field without a terminating zero is
// still taken correctly. An empty field gives "n/a" for the log.
std::string PortNumberText(const HBA_info2_V4& info) {
  const size_t n = strnlen(info.PortNumber, sizeof info.PortNumber);
  return n == 0 ? std::string("n/a") : std::string(info.PortNumber, n);
}

// The three names of an iSCSI function, read from this host's adapter.
struct IscsiNames {
  char initiator[256] = {};
  char defaultName[256] = {};
  char alias[256] = {};
};

// Copies 255 bytes into zeroed arrays of 256, so each name ends in a zero even when the source has
// none. On an error 'out' is left untouched and the library's status is returned.
uint32_t ReadIscsiNames(const HBA_WWN& wwn, IscsiNames& out) {
  std::vector<uint8_t> names(kIscsiNamesBytes, 0), defaults(kIscsiDefaultsBytes, 0);
  const uint32_t status = Rm().iSCSI_GetInitiatorProperties(RM_HostAddr{}, wwn, names.data(), defaults.data());
  if (status == kStatusOk) {
    std::memcpy(out.initiator, names.data() + kInitiatorNameAt, 255);
    std::memcpy(out.alias, names.data() + kAliasAt, 255);
    std::memcpy(out.defaultName, names.data() + kDefaultNameAt, 255);
  }
  // The login options behind the names may hold the CHAP secrets.
  std::fill(names.begin(), names.end(), uint8_t{0});
  std::fill(defaults.begin(), defaults.end(), uint8_t{0});
  return status;
}

// The number of SR-IOV virtual functions of a NIC function of this host,
// or none when the list cannot be read.
std::optional<uint32_t> ReadVfCount(const HBA_WWN& wwn) {
  // The buffer is a 4-byte count followed by 8 bytes per function: room for 64 takes 516 bytes. If
  // the library wants more, the second pass uses the count it wrote back, so a reported 100 gives
  // 804 bytes. A list that outgrows even that, or a count that does not exceed the room, yields
  // none.
  uint32_t room = kVfFirstRoom;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<uint8_t> list(4 + size_t{room} * 8, 0);
    plat::StoreU32(list.data(), 0, room);
    const uint32_t status = Rm().GetVirtualFunctionList(RM_HostAddr{}, wwn, list.data());
    const uint32_t count = plat::LoadU32(list.data(), 0);
    if (status == kStatusOk) return count;
    if (status != kStatusMoreData || pass == 1 || count <= room) return std::nullopt;
    room = count;
  }
  return std::nullopt;
}

// A name that was never set differs from any current one, the empty string included.
bool SameName(const std::optional<std::string>& held, const char* now) { return held && *held == now; }

}  // namespace

CDiscoWWPNList& DiscoveredPorts() {
  static CDiscoWWPNList* list = new CDiscoWWPNList;  // outlives every engine thread
  return *list;
}

// 'cycle' may be null on a lite pass but not on a full one, where BoardPass adds to it; 'slow' may
// be null on either. With no boards, or when their records cannot be allocated, the result is
// kPassUnchanged and Ports() returns null, which callers must test for.
int CPortInfo::BuildDiscoPortsList(CHostroster* main, CHostroster* cycle, CHostroster* slow, int lite,
                                   uint32_t generation) {
  m_pMain = main;
  m_pCycle = cycle;
  m_Lite = lite;
  m_LiteCycle = generation;
  m_pPorts.reset();
  {
    CDiscoWWPNList& seen = DiscoveredPorts();
    std::lock_guard<core::CKvtThreadLock> g(seen.Lock());
    // Only m_Seen is cleared. m_PrevSeen keeps the marks of the last comparison, which this pass
    // is measured against.
    for (auto& [key, e] : seen.Entries()) e.m_Seen = 0;
    seen.SetChanged(0);
  }
  main->SetChanged(0);

  std::vector<uint32_t> numbers(kFirstBoardRoom, 0);
  uint32_t count = kFirstBoardRoom;
  uint32_t status = Rm().GetAllLocalHBAInstances(&count, numbers.data());
  // On this status 'count' holds the number needed, and the call is repeated once with that room.
  // If the allocation fails, the status is set to OK so that the error is not logged a second time
  // below.
  if (status == kStatusMoreData) {
    try {
      numbers.assign(count, 0);
      status = Rm().GetAllLocalHBAInstances(&count, numbers.data());
    } catch (const std::bad_alloc&) {
      DiscoLog(logclass::kErrors, nullptr, "Failed to allocate memory for %u board instances", count);
      count = 0;
      status = kStatusOk;
    }
  }
  if (status != kStatusOk) {
    DiscoLog(logclass::kErrors, nullptr, "Error %u getting local board instances", status);
    count = 0;
  }
  // The library may report more boards than the array has room for; only the slots that exist are
  // used.
  count = std::min<uint32_t>(count, static_cast<uint32_t>(numbers.size()));
  DiscoLog(logclass::kInBand, nullptr, "Getting local HBA info (%u local HBAs)", count);
  m_BoardCount = count;

  int result = kPassUnchanged;
  if (count > 0) {
    std::vector<BoardRecord> boards;
    try {
      boards.assign(count, BoardRecord{});
    } catch (const std::bad_alloc&) {
      DiscoLog(logclass::kErrors, nullptr, "Failed to allocate memory for %u local board info structs.", count);
      m_BoardCount = 0;
    }
    if (!boards.empty()) {
      for (uint32_t i = 0; i < count; ++i) boards[i].entry.BoardNumber = numbers[i];
      m_pPorts = std::make_unique<CHostroster>();
      result = BoardPass(boards);
      // This comparison runs only when no link or virtual function change has already decided the
      // result.
      if (result == kPassUnchanged && m_Lite) {
        CDiscoWWPNList& seen = DiscoveredPorts();
        bool differed = false;
        {
          std::lock_guard<core::CKvtThreadLock> g(seen.Lock());
          // A target with m_PrevSeen 1 and m_Seen 0 has gone and makes the pass differ. Its
          // m_PrevSeen then becomes 0, so the same absence is not reported again next time. The
          // loop must not stop at the first difference, or the later entries would keep old marks.
          for (auto& [key, e] : seen.Entries()) {
            if (e.m_PrevSeen != e.m_Seen) differed = true;
            e.m_PrevSeen = e.m_Seen;
          }
          if (seen.IsChanged()) differed = true;
        }
        if (differed) {
          result = kPassTargetsChanged;
        } else {
          LiteCheck(slow);
        }
      }
    }
  }
  DiscoLog(logclass::kInBand, nullptr, "Building disco port list done");
  if (result != kPassUnchanged) m_pPorts.reset();
  return result;
}

// Handles the boards in order and moves the good ones to the front of the array. 'kept' never
// passes 'i', so a record is not overwritten before it is read. An early return for a lite pass
// leaves m_BoardCount at the number of boards listed.
int CPortInfo::BoardPass(std::vector<BoardRecord>& boards) {
  uint32_t kept = 0;
  for (size_t i = 0; i < boards.size(); ++i) {
    BoardRecord board = boards[i];
    HBA_info2_V4 info{};
    // Starting as busy lets the loop make its first call. Only a busy adapter is tried again,
    // three calls in all, and 'info' is cleared before each so that nothing remains from a failed
    // one.
    uint32_t status = kStatusAdapterBusy;
    for (int attempt = 0; attempt < kBusyAttempts && status == kStatusAdapterBusy; ++attempt) {
      info = HBA_info2_V4{};
      status = Rm().GetLocalHBAInfoV4(&board.entry, &info);
    }
    const uint32_t number = board.entry.BoardNumber;
    if (status != kStatusOk) {
      if (status == kStatusAdapterBusy) {
        DiscoLog(logclass::kErrors, nullptr, "RM_GetLocalHBAInfo for local HBA board number %u locked, skipping HBA", number);
      } else if (status == kStatusNoLocalHba) {
        DiscoLog(logclass::kErrors, nullptr, "RM_GetLocalHBAInfo for local HBA board number %u not found, skipping HBA", number);
      } else {
        DiscoLog(logclass::kErrors, nullptr, "RM_GetLocalHBAInfo for local HBA board number %u returned error %u", number,
                 status);
      }
      // The port of a skipped board gets no stamp in this pass, but UndiscoveredCheck keeps a
      // local port in the main list regardless.
      continue;
    }
    board.wwn = info.PortWWN;
    // The slot is claimed only by the increment at the end of the loop. If the iSCSI names cannot
    // be read, the next good board takes the same slot.
    boards[kept] = board;
    const HBA_WWN wwn = info.PortWWN;
    const uint32_t flags = info.Flags;
    const uint32_t link = LinkOf(board);

    IscsiNames names;
    if (flags & kFlagIscsi) {
      const uint32_t s = ReadIscsiNames(wwn, names);
      if (s != kStatusOk) {
        DiscoLog(kErrorsAndOob, &wwn, "Local port Could not get iSCSI names (error %u)", s);
        continue;
      }
      DiscoLog(kBoth, &wwn, "Local port iSCSI initiator name='%s'\n", names.initiator);
    } else if ((flags & kFlagNic) == 0 && (info.nFlags & kNFlagTargetMode) == 0) {
      // iSCSI and NIC functions, and ports in target mode, do not add to the seen targets.
      UpdateAllDiscoPortsListWithTargets(wwn);
    }

    bool known = false;
    // Only a lite pass looks for a held entry. On a full pass 'known' stays false, so each port
    // gets a fresh entry and is queued.
    if (m_Lite) {
      ListLock g(*m_pMain);
      if (CHbaEntry* entry = m_pMain->FindEntry(wwn)) {
        known = true;
        DiscoLog(logclass::kInBand, &wwn, "Found local HBA in main discovery list");
        entry->m_Generation = m_LiteCycle;
        if (entry->LinkStatus != link) {
          DiscoLog(logclass::kInBand, &wwn, "Local HBA port state changed");
          return kPassLinkChanged;
        }
        if (flags & kFlagNic) {
          const std::optional<uint32_t> vfs = ReadVfCount(wwn);
          // A count that cannot be read is not taken as a change, so a failed call does not force
          // a full cycle.
          if (vfs && *vfs != entry->VfCount()) {
            DiscoLog(logclass::kInBand, &wwn, "Port VFCount changed. Doing full rediscovery");
            return kPassVfCountChanged;
          }
        }
        // Known iSCSI and NIC ports are not queued for the port threads; other known ports are
        // queued when TakeLiteRefresh says so. The queue takes its copy before m_LastTargetCount
        // is updated, so the copy carries the earlier value.
        if ((flags & (kFlagIscsi | kFlagNic)) == 0 && entry->TakeLiteRefresh() != 0) {
          {
            ListLock p(*m_pPorts);
            m_pPorts->AddEntry(*entry);
          }
          entry->m_LastTargetCount = entry->TargetCount();
        }
        if (flags & kFlagIscsi) {
          // The order must be initiator, default name, alias, as CompareIscsi reads them by
          // position.
          const char* const now[3] = {names.initiator, names.defaultName, names.alias};
          if (CompareIscsi(*entry, now)) m_pMain->SetChanged(1);
        }
      }
    }
    if (!known) {
      DiscoLog(logclass::kInBand, &wwn, "Adding local adapter to discovery list: vpdport#=%s, phyport#=%d, type=%s, model=%s",
               PortNumberText(info).c_str(), static_cast<int>(info.CnaPortNumber), PortKindText(flags), info.cModel_ID);
      CHbaEntry entry(info, 1, nullptr, 0, nullptr);
      entry.m_AttrKnown = 1;
      entry.LinkStatus = link;
      entry.SpecialFeatures = flags;
      if (flags & kFlagIscsi) entry.m_iSCSINames.Set(names.initiator, names.defaultName, names.alias);
      // A port that first appears in a lite pass goes straight into the main list and does not by
      // itself make the cycle full.
      if (m_Lite) {
        ListLock g(*m_pMain);
        m_pMain->AddEntry(entry);
        m_pMain->SetChanged(1);
      } else {
        {
          ListLock g(*m_pMain);
          // The fresh entry takes over the target count of the entry it will replace. This must
          // come before the AddEntry calls, since both lists store copies.
          if (const CHbaEntry* held = m_pMain->FindEntry(wwn)) entry.m_LastTargetCount = held->TargetCount();
        }
        ListLock g(*m_pCycle);
        m_pCycle->AddEntry(entry);
        m_pCycle->SetChanged(1);
      }
      ListLock p(*m_pPorts);
      m_pPorts->AddEntry(entry);
    }
    ++kept;
  }
  m_BoardCount = kept;
  return kPassUnchanged;
}

// Brings the held entry up to date and tells whether its names or targets changed. The entry lives
// in the main list, whose lock the caller holds.
bool CPortInfo::CompareIscsi(CHbaEntry& entry, const char* const now[3]) {
  bool changed = false;
  const CDiscISCSINames& held = entry.m_iSCSINames;
  if (!SameName(held.Initiator(), now[0]) || !SameName(held.DefaultName(), now[1]) || !SameName(held.Alias(), now[2])) {
    entry.m_iSCSINames.Set(now[0], now[1], now[2]);
    changed = true;
  }
  const HBA_WWN wwn = entry.Wwn();
  // The old targets must be copied before AddISCSITargetInfo updates the entry, or there would be
  // nothing to compare with.
  const std::vector<CTargetEntry> old = entry.CopyTargets();
  AddISCSITargetInfo(entry, nullptr, 0);
  const std::vector<CTargetEntry> fresh = entry.CopyTargets();
  // Different sizes settle the matter, and the targets are then not compared one by one.
  bool targetsChanged = old.size() != fresh.size();
  if (!targetsChanged) {
    // Each old target can be matched once, which makes repeated names count. With old targets a, b
    // and fresh a, a, the second a finds no free partner and is taken as new.
    std::vector<bool> matched(old.size(), false);
    for (const CTargetEntry& t : fresh) {
      const std::string name(t.Name());
      size_t at = old.size();
      for (size_t i = 0; i < old.size(); ++i) {
        if (!matched[i] && old[i].Name() == t.Name()) {
          at = i;
          break;
        }
      }
      if (at == old.size()) {
        DiscoLog(logclass::kInBand, &wwn, "New iSCSI target %s found on local port", name.c_str());
        targetsChanged = true;
        break;
      }
      matched[at] = true;
      const uint32_t before = old[at].IscsiState(), after = t.IscsiState();
      // The exclusive or shows whether this one bit differs; state bits other than the two tested
      // here do not count as a change.
      if ((before ^ after) & kIscsiHasSessions) {
        DiscoLog(logclass::kInBand, &wwn, "Target %s sessions value changed - new sessions=%s", name.c_str(),
                 (after & kIscsiHasSessions) ? "has sessions" : "no sessions");
        targetsChanged = true;
        break;
      }
      if ((before ^ after) & kIscsiConnected) {
        DiscoLog(logclass::kInBand, &wwn, "Target %s state changed - new state=%s", name.c_str(),
                 (after & kIscsiConnected) ? "connected" : "disconnected");
        targetsChanged = true;
        break;
      }
    }
    for (size_t i = 0; !targetsChanged && i < old.size(); ++i) {
      if (matched[i]) continue;
      DiscoLog(logclass::kInBand, &wwn, "Old iSCSI target %s no longer discovered local port",
               std::string(old[i].Name()).c_str());
      targetsChanged = true;
    }
  }
  if (targetsChanged) DiscoLog(logclass::kInBand, &wwn, "Local port iSCSI target list changed");
  return changed || targetsChanged;
}

// Decides which queued ports the threads still have to query. A port held in the main list stays
// when it is local or due for a refresh, one held only in the slow list leaves, and one found in
// neither stays. The queue's lock is held throughout; those of the main and slow lists are taken
// one after the other, not together.
void CPortInfo::LiteCheck(CHostroster* slow) {
  DiscoLog(logclass::kInBand, nullptr, "Lite discovery - checking for previously discovered HBAs");
  ListLock p(*m_pPorts);
  for (CHbaEntry* queued = m_pPorts->GetFirst(); queued != nullptr; queued = m_pPorts->GetNext()) {
    queued->m_Generation = m_LiteCycle;
    const HBA_WWN wwn = queued->Wwn();
    bool inMain = false, remove = false;
    {
      ListLock g(*m_pMain);
      if (CHbaEntry* held = m_pMain->FindEntry(wwn)) {
        inMain = true;
        DiscoLog(logclass::kInBand, &wwn, "Found in main discovery list for system %s", held->HostName().c_str());
        held->m_Generation = m_LiteCycle;
        // For a local port the second test is not evaluated: BoardPass has already called
        // TakeLiteRefresh for the known ones it queued.
        if (held->localPort == 1 || held->TakeLiteRefresh() != 0) {
          queued->m_AttrKnown = 1;
        } else {
          remove = true;
        }
      }
    }
    if (!inMain && slow != nullptr) {
      ListLock s(*slow);
      if (CHbaEntry* held = slow->FindEntry(wwn)) {
        DiscoLog(logclass::kInBand, &wwn, "found on slow discovery list");
        // The stamp keeps the port on the slow list when UndiscoveredCheck runs over it at the end
        // of the lite cycle.
        held->m_Generation = m_LiteCycle;
        remove = true;
      }
    }
    if (remove) m_pPorts->RemoveCurrent();
  }
}

// Marks the ports this adapter sees and adds new ones. The list's lock is taken only after the
// library calls have returned.
void CPortInfo::UpdateAllDiscoPortsListWithTargets(const HBA_WWN& wwn) {
  DiscoLog(logclass::kInBand, &wwn, "Updating discovered ports list with targets for hba");
  uint32_t room = kFirstNodeRoom;
  std::vector<uint8_t> buffer;
  try {
    buffer.assign(offsetof(RM_NodeInfoList, Entry) + size_t{room} * sizeof(RM_NodeInfoEntry), 0);
  } catch (const std::bad_alloc&) {
    DiscoLog(logclass::kInBand, &wwn, "ERROR - unable to allocate node info for get targets");
    return;
  }
  auto* list = reinterpret_cast<RM_NodeInfoList*>(buffer.data());
  list->NumberOfEntries = room;
  uint32_t status = Rm().GetAllNodeInfo(RM_HostAddr{}, wwn, list);
  // A count above the room leads to a second call even when the status is OK. With 300 nodes and
  // room for 256, the buffer is built again for 300.
  if (status == kStatusInsufficientBuffer || status == kStatusMoreData || list->NumberOfEntries > room) {
    room = list->NumberOfEntries;
    try {
      buffer.assign(offsetof(RM_NodeInfoList, Entry) + size_t{room} * sizeof(RM_NodeInfoEntry), 0);
    } catch (const std::bad_alloc&) {
      DiscoLog(logclass::kInBand, &wwn, "UpdateAllDiscoPortsListWithTargets: Unable to allocate memory to get targets (%u)!",
               room);
      return;
    }
    list = reinterpret_cast<RM_NodeInfoList*>(buffer.data());
    list->NumberOfEntries = room;
    status = Rm().GetAllNodeInfo(RM_HostAddr{}, wwn, list);
  }
  // On failure no mark is set, so targets seen before only through this adapter will look gone in
  // a lite pass's comparison.
  if (status != kStatusOk) {
    DiscoLog(logclass::kInBand, &wwn, "ERROR %u - unable to get targets", status);
    return;
  }
  // The node list may have grown since the buffer was sized, so the count is held to the room
  // allocated.
  const uint32_t count = std::min(list->NumberOfEntries, room);
  if (count == 0) return;
  CDiscoWWPNList& seen = DiscoveredPorts();
  std::lock_guard<core::CKvtThreadLock> g(seen.Lock());
  for (uint32_t i = 0; i < count; ++i) {
    const HBA_WWN target = list->Entry[i].FcpId.PortWWN;
    auto it = seen.Entries().find(WwnKey(target));
    if (it != seen.Entries().end()) {
      it->second.m_Seen = 1;
    } else if (Rm().IsKorvatPort(&target) != 0) {
      DiscoLog(logclass::kInBand, &target, "Adding non-Korvat port discovered ports list");
      // Both marks start at 1, so the entry does not differ in the mark comparison; the changed
      // flag is what reports it to a lite pass.
      seen.Entries().emplace(WwnKey(target), CDiscoWWPNList::Entry{1, 1});
      seen.SetChanged(1);
    }
  }
}

}  // namespace scan
