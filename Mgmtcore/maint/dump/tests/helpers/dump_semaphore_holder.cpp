// A second process of the same host that keeps one port busy: it takes the
// port's semaphore (the port named by its WWN, 16 hexadecimal digits),
// makes the file 'ready' and holds the semaphore until the file 'release'
// exists. Exit codes: 0 held and released, 10 the semaphore could not be
// taken, 20 the port is unknown, 30 no release within a minute.
#include <filesystem>
#include <fstream>
#include <string>

#include "access/MiniportBoards.h"
#include "core/AdapterFacade.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "plat/clock.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::string(argv[1]).size() != 16) return 2;
  uint8_t wwn[8];
  for (int i = 0; i < 8; ++i) wwn[i] = static_cast<uint8_t>(std::stoul(std::string(argv[1] + 2 * i, 2), nullptr, 16));
  const uint32_t boards = kvtaccess::OpenMiniportBoards();
  core::InstallAccessCoreServices();
  core::HbaApiLoadLibrary();
  core::InitBoardNumberMap(boards);
  core::createHbaSemaphore(0);
  if (core::GetBoardNumberFromWwn(wwn) < 0) return 20;
  if (core::acquireHbaSemaphore(wwn) != 0) return 10;
  std::ofstream(argv[2]) << "held";
  int result = 30;
  for (int i = 0; i < 3000; ++i) {
    if (std::filesystem::exists(argv[3])) {
      result = 0;
      break;
    }
    plat::sleepMs(20);
  }
  core::releaseHbaSemaphore(wwn);
  return result;
}
