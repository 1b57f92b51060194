// The diagnostic data of the Oskerlin converged controllers in the dump
// folder: FAT data (".fat", cleared on the controller once saved), the EFD
// dump (the firmware's ARM log, ".efd", with a report of the function) and
// the core dump (".core", written as ".core.part" first), for a function,
// a dead controller, or automatically by the agent's auto-dump monitor.
//
// Every file name carries the controller's serial number sanitised as in
// every dump name. The monitor stops when "Global\RM_AutoDump_Stop" is
// signalled (a core dump asked with options beginning "dead") or when the
// agent stops; without its event (the access list could not be built, so
// none is created) it still polls and stops with the agent.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "plat/handles.h"

namespace mal {
struct MalVKProperties;
struct MalNicProperties;
struct MalExtFatLogConfig;
struct MalExtFatModule;
}

namespace dump {

inline constexpr const char* kAutoDumpStopEvent = "Global\\RM_AutoDump_Stop";
inline constexpr uint32_t kEventAllAccess = 0x1F0003;
inline constexpr uint32_t kMonitorPassMs = 60000;
inline constexpr uint32_t kMaxControllers = 1024;

// The controller operations these dumps use (the MAL_ layer by default);
// tests install scripted ones and call ResetControllerOps().
struct ControllerOps {
  std::function<uint32_t(uint32_t* count, int32_t* tags)> enumerateControllers;
  std::function<uint32_t(uint32_t controller, mal::MalVKProperties* p)> properties;
  std::function<uint32_t(uint32_t controller)> isAlive;  // 0: dead
  std::function<uint32_t(uint32_t controller, uint32_t* count, int32_t* tags)> enumerateNicFunctions;
  std::function<uint32_t(uint32_t nic, mal::MalNicProperties* p)> nicProperties;
  std::function<uint32_t(uint32_t controller, const char* file)> retrieveFatData;
  std::function<uint32_t(uint32_t controller)> clearFatData;
  std::function<uint32_t(uint32_t controller, const char* file, const char* mode)> retrieveArmLog;
  std::function<uint32_t(uint32_t controller, const char* file, const char* kind)> retrieveCoreDump;
  // Firmware logging configuration.
  std::function<uint32_t(uint32_t controller, uint32_t* count, int32_t* tags)> enumerateLogModules;
  std::function<uint32_t(uint32_t controller, mal::MalExtFatLogConfig* config)> getLogConfig;
  std::function<uint32_t(uint32_t module, const mal::MalExtFatModule* entry)> setModuleConfig;
  std::function<uint32_t(uint32_t controller, uint32_t level, const int32_t flags[4])> enableLogging;
  std::function<uint32_t(uint32_t controller, const int32_t flags[4])> disableLogging;
  std::function<uint32_t(uint32_t controller)> setDefaultLogging;
};
const ControllerOps& Controllers();
void InstallControllerOps(const ControllerOps& ops);
void ResetControllerOps();

// Options that begin with "dead" (exact case) stop the auto-dump monitor
// before the dump.
bool CoreDumpStopsMonitor(const char* options);

uint32_t Dump_GenerateEfdFilename(const std::string& key, std::string& base);
void Dump_Oskerlins();
uint32_t _IntRetrieveFATDump2(const uint8_t* wwn);
uint32_t Dump_RetrieveARMLogFile(uint32_t controller, uint32_t mode, const char* file, uint32_t unused);
uint32_t Dump_GenerateEfdDump(const uint8_t* wwn, uint32_t mode, uint32_t unused);
uint32_t _IntGenerateEfdDump(const uint8_t* wwn, uint32_t mode, uint32_t unused);
uint32_t Dump_GenerateCoreDump(const uint8_t* wwn, const char* options);
uint32_t _IntGenerateCoreDump(const uint8_t* wwn, const char* options);
uint32_t Dump_RetrieveCoreDump(uint32_t controller, const char* options);
uint32_t Dump_RetrieveCoreFile(uint32_t controller, const char* options, const char* file);
uint32_t Dump_RetrieveCoreFromDeadBoard(const uint8_t* wwn, const char* options);

// The stop event with its access list (Administrators only); none when a
// step of the list fails.
plat::Handle Dump_CreateAutoDumpStopEvent();
// The monitor's loop; returns when its stop event or 'agentStop' is
// signalled, or at once without controllers.
void Dump_VKAutoDump(plat::Handle agentStop);

}  // namespace dump
