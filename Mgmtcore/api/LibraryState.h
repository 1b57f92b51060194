// The process-wide state of the library's start and exit (nothing of it is
// shared between processes) and the start steps of the layers below, which
// tests may replace to reach a failure the simulated host cannot give.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace api {

// Starts not yet paired with an exit (of the management library's
// RM_InitLib; the local-only library keeps its own count).
int32_t LibraryStartCount();
// The install folder the first start found (ends with "\"), and the
// repository folder beside its contents: install folder + "Korvat
// Repository\" (no separator added), at most 255 characters. Empty before
// the first start.
std::string InstallFolder();
std::string RepositoryFolder();
// The start's folder step, shared by both management libraries: the
// product key is created when it is missing; the install folder is its
// setting when that fits a buffer of 'installBytes' (a longer value counts
// as missing), else the Windows folder's drive followed by
// "\Program Files\Korvat\Util\"; the repository folder is created (an
// error is left to the operations that use it).
void SetUpLibraryFolders(size_t installBytes);

// Start steps that belong to the layers below the front; each member
// defaults to the layer's own step.
struct AdapterStartSteps {
  // Builds the board table from the SCSI device map; the number of boards.
  std::function<uint32_t()> openMiniportBoards;
  // Loads the HBA API library: 1 (its general error) when it cannot.
  std::function<uint32_t()> loadHbaApiLibrary;
  // Builds the local adapter table and the feature list.
  std::function<void(uint32_t boardCount)> initBoardNumberMap;
  // Per-adapter semaphores: nonzero when they cannot be created / closed.
  std::function<int32_t()> createHbaSemaphores;
  std::function<int32_t()> closeHbaSemaphores;
};
// Replaces the members 'steps' sets; an empty set restores the defaults.
void InstallAdapterStartSteps(const AdapterStartSteps& steps);

// Event id of the start's warning that the secure-management setting is
// unreadable (the library starts with secure management off).
inline constexpr uint32_t kEventSecureMgmtUnreadable = 0x80000101u;

}  // namespace api
