// A second process of the same host: starts the adapter model and tries to
// take the semaphore of one port, named by its WWN (16 hexadecimal digits).
// Exit codes: 0 taken (and released), 10 busy after the full wait, 11 busy
// too early, 20 the port is unknown to the model.
// With two more arguments, files 'ready' and 'release', it keeps the port
// busy: once it holds the semaphore it makes 'ready' and holds on until
// 'release' exists (0; 30 when none comes within a minute).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "access/MiniportBoards.h"
#include "core/AdapterFacade.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "plat/clock.h"

namespace {

int HoldUntilReleased(const uint8_t* wwn, const char* ready, const char* release) {
  if (core::acquireHbaSemaphore(wwn) != 0) return 10;
  std::ofstream(ready) << "held";
  int result = 30;
  for (int i = 0; i < 3000 && result != 0; ++i) {
    if (std::filesystem::exists(release)) result = 0;
    else plat::sleepMs(20);
  }
  core::releaseHbaSemaphore(wwn);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc != 2 && argc != 4) || std::string(argv[1]).size() != 16) return 2;
  uint8_t wwn[8];
  for (int i = 0; i < 8; ++i) wwn[i] = static_cast<uint8_t>(std::stoul(std::string(argv[1] + 2 * i, 2), nullptr, 16));
  const uint32_t boards = kvtaccess::OpenMiniportBoards();
  core::InstallAccessCoreServices();
  core::HbaApiLoadLibrary();
  core::InitBoardNumberMap(boards);
  core::createHbaSemaphore(0);
  if (core::GetBoardNumberFromWwn(wwn) < 0) return 20;
  if (argc == 4) return HoldUntilReleased(wwn, argv[2], argv[3]);
  const uint64_t start = plat::tickCountMs();
  const int32_t status = core::acquireHbaSemaphore(wwn);
  const uint64_t waited = plat::tickCountMs() - start;
  if (status == 0) {
    core::releaseHbaSemaphore(wwn);
    return 0;
  }
  return waited >= core::kHbaSemaphoreWaitMs ? 10 : 11;
}
