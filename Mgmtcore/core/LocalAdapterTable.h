// The local adapter table: the three names of a local Fibre Channel port
// joined together - the driver's board number (0-255, the number of the
// board's registry entry), the port WWN, and the HBA API adapter index.
// The join is kept in the board registry (boards/Registry.h), which every
// lookup here reads.
//
// The join is by port WWN: each board's WWN (from the driver) is looked up
// among the HBA API adapters' port 0 WWNs, so the HBA API may list the
// ports in any order. Board numbers of 256 and above are converged
// functions numbered by the converged-adapter manager; the table never
// holds them and the registry hands such lookups to the manager (the
// function directory, InstallAccessCoreServices).
//
// Conventions callers rely on: -1 means the WWN or board is not a local
// port (and so does status 5 for operations that return a status); 3 means
// the adapter cannot be opened.
//
// The table is built at library start and published whole: lookups
// on other threads, also while it is built, see no board or finished
// entries. Opening and closing HBA API handles is serialised.
#pragma once
#include <cstdint>

#include "boards/Registry.h"
#include "hbaapi/hbaapi.h"

namespace core {

inline constexpr uint32_t kMaxLocalBoards = boards::kMaxBoards;
inline constexpr uint32_t kSerialNumberSize = boards::kSerialNumberSize;

// Joins the first 'boardCount' boards (at most 256) of the board registry,
// then creates the converged-adapter manager.
// 0 when the table was already built; else the result of InitCnaMgmt
// (0 manager initialised, 1 none).
int32_t InitBoardNumberMap(uint32_t boardCount);
bool IsBoardNumberMapBuilt();
// The library's last exit: the converged-adapter manager, the feature
// records and the join go, and the boards' handles close, so that the next
// start scans and joins the hardware as it is then (a board added or
// replaced in between is found; one removed is forgotten).
void ReleaseBoardNumberMap();

uint32_t GetLocalBoardCount();
// The entries plus the converged functions the manager numbers.
uint32_t GetLocalBoardTotal();

int32_t GetBoardNumberFromWwn(const uint8_t* wwn);
int32_t KvtGetWwpn(int32_t board, uint8_t* wwn);
int32_t GetHbaapiBoardNumberFromWwn(const uint8_t* wwn);
int32_t GetHbaapiBoardNumber(int32_t board);
int32_t GetBoardNumberFromHbaapi(int32_t hbaapiIndex);
int32_t GetBoardFamily(int32_t board);
int32_t GetBoardClassFromFamily(uint32_t family);
int32_t GetBoardClass(int32_t board);
int32_t GetBoardClassByWwn(const uint8_t* wwn);
int32_t GetBoardSerialNumber(int32_t board, char* serial);  // 64 bytes
inline int32_t IsBoardInTargetMode(int32_t /*board*/) { return 0; }
inline int32_t IsWwnInTargetMode(const uint8_t* /*wwn*/) { return 0; }
int32_t IsFcoeModeBoard(int32_t board);
int32_t ValidateWwnFormat(const uint8_t* wwn);

// HBA API handles, opened and closed under one section.
int32_t OpenLocalAdapter(uint32_t hbaapiIndex, HBA_HANDLE* handle);
int32_t CloseLocalAdapter(HBA_HANDLE handle);
// The handle of the port's HBA API adapter; 0 when the WWN has no entry,
// the entry has no HBA API adapter, or the open fails. Some callers pass a
// mode (1); it is not used.
HBA_HANDLE OpenLocalAdapterByWwn(const uint8_t* wwn, int32_t mode = 1);
// The same for a board entry a request resolved.
HBA_HANDLE OpenLocalAdapterOf(const boards::Board& board);
HBA_HANDLE OpenLocalAdapterOrFirstFunction(const uint8_t* wwn);
uint32_t GetNumberOfLocalAdapters();

int32_t GetAllLocalBoardNumbers(uint32_t* count, int32_t* boards);
int32_t GetLocalCnaPortDiscoConfigTags(const uint8_t* wwn, uint32_t* adapterTag, uint32_t* portTag);

// The model names of the two dual-channel adapters whose boards report
// class 4 although their family code is of class 2.
inline constexpr const char* kDualChannelModels[] = {"KF2002-DC", "KF2004-DC"};

}  // namespace core
