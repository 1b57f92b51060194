// Maintenance actions of a controller and the register dumps, whose data
// comes back as the text of NODA's last status.
#include <cstdio>
#include <cstring>

#include "cna/mal/MalNodes.h"
#include "cna/mal/MalReaders.h"

namespace mal {

namespace {

// Runs an action and reads its last status in one hold of the lock, so no
// other thread's call replaces the text between the two. The action's
// status as do_action maps it (64 busy, else 114).
uint32_t runDumpAction(uint32_t group, uint32_t action, ActionBlock& block, char (&text)[kNodaStatusTextSize]) {
  uint32_t code = 0;
  text[0] = '\0';
  const uint32_t s = do_action_with_status(group, action, block.params(), block.output(), &code, text);
  if (s == 0 || isBusy(s)) return s;
  return kMalNodaError;
}

// Splits a dump text at spaces into at most 'max' tokens and hands each
// (with its index) to 'store'.
template <typename Store>
void parseDumpTokens(char* text, uint32_t max, Store store) {
  char* save = nullptr;
  uint32_t i = 0;
  for (char* t = strtok_r(text, " ", &save); t && i < max; t = strtok_r(nullptr, " ", &save), ++i) store(i, t);
}

}  // namespace

uint32_t MAL_ClearEventLog(uint32_t controller) {
  uint32_t log = 0;
  if (uint32_t s = findGroup(controller, "EventLog", &log)) return s;
  ActionBlock refresh;
  if (uint32_t s = runAction(log, "RefreshEventLog", refresh)) return s;
  ActionBlock clear;
  return runAction(log, "ClearEventLog", clear);
}

uint32_t MAL_ClearFATData(uint32_t controller) {
  uint32_t fat = 0;
  if (uint32_t s = findGroup(controller, "FATData", &fat)) return s;
  ActionBlock block;
  return runAction(fat, "ClearFATData", block);
}

uint32_t MAL_SetNodaDebugLevel(uint32_t level) { return writeTextf(0, "NODADebugLevel", "%u", level); }

uint32_t MAL_RunEraseConfiguration(uint32_t iscsiFunction) {
  ActionBlock block;
  block.absent(0);
  return runAction(iscsiFunction, "EraseConfiguration", block);
}

uint32_t MAL_UpgradeFlash(uint32_t controller, const char* fileName) {
  uint32_t action = 0;
  if (uint32_t s = findAction(controller, "UpgradeFlashROM", &action)) return s;
  ActionBlock block;
  block.copy(0, fileName);
  uint32_t code = 0;
  char text[kNodaStatusTextSize] = "";
  const uint32_t s = do_action_with_status(controller, action, block.params(), block.output(), &code, text);
  constexpr uint32_t kUnreadable = 0xFFFFFFFF;
  constexpr uint32_t kFlashedRebootNeeded = 55;
  if (s != 0) return code;
  return code == kUnreadable ? kFlashedRebootNeeded : code;
}

uint32_t MAL_DumpPCIConfigRegion(uint32_t function, const char* actionName, uint8_t out[256]) {
  uint32_t pci = 0;
  uint32_t action = 0;
  if (uint32_t s = findGroup(function, "PCI", &pci)) return s;
  if (uint32_t s = findAction(pci, actionName, &action)) return s;
  for (uint32_t slice = 0; slice < 4; ++slice) {
    ActionBlock block;
    block.set(0, "%u", slice * 64);
    block.set(1, "%s", "64");
    char text[kNodaStatusTextSize];
    if (uint32_t s = runDumpAction(pci, action, block, text)) return s;
    parseDumpTokens(text, 64, [&](uint32_t i, const char* token) {
      unsigned int byte = 0;
      if (std::sscanf(token, "%2x", &byte) == 1) out[slice * 64 + i] = static_cast<uint8_t>(byte);
    });
  }
  return kMalOk;
}

uint32_t MAL_DumpTransceiverPage(uint32_t port, const char* page, uint32_t out[64]) {
  uint32_t action = 0;
  if (uint32_t s = findAction(port, "DumpTransceiverData", &action)) return s;
  ActionBlock block;
  block.copy(0, page);
  char text[kNodaStatusTextSize];
  if (uint32_t s = runDumpAction(port, action, block, text)) return s;
  parseDumpTokens(text, 64, [&](uint32_t i, const char* token) {
    unsigned int word = 0;
    if (std::sscanf(token, "%8x", &word) == 1) out[i] = word;
  });
  return kMalOk;
}

uint32_t MAL_GetTransceiverData(uint32_t port, MalPortProperties* p) {
  if (uint32_t s = MAL_GetGroup_PortDiscoveryAndConfiguration(port, p)) return s;
  if (uint32_t s = MAL_DumpTransceiverPage(port, "A0", p->TransceiverA0)) return s;
  return MAL_DumpTransceiverPage(port, "A2", p->TransceiverA2);
}

}  // namespace mal
