// The install folder and the process-wide settings read from RM.INI.
//
// The settings are read once, by the first start of the library in a
// process (LoadRmSettings), before other threads of the library run; every
// subsystem reads them afterwards without a lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

namespace core {

// Results of GetAppInstallDirA/W.
inline constexpr int kInstallDirOk = 0;
inline constexpr int kInstallDirTooLong = 31;    // cut to size - 1 and terminated
inline constexpr int kInstallDirUnreadable = 30;  // buffer left as it was

// The registry value SVManagerDir (HKLM\SOFTWARE\Korvat\SVManager): the
// install folder with its trailing backslash.
int GetAppInstallDirA(char* buffer, uint32_t sizeBytes);
int GetAppInstallDirW(char16_t* buffer, uint32_t sizeChars);

// DBG_MODE bits: maintenance switches read by other subsystems.
enum DbgModeBit : uint32_t {
  kDbgDumpWithoutConfigRegions = 0x10,
  kDbgDumpWithoutAdapterMemory = 0x20,
  kDbgDumpWithoutSliInterface = 0x40,
  kDbgIgnoreOstrelModeErrors = 0x100,
  kDbgOstrelDownloadFromGolden = 0x800,
  kDbgPrepareBootRegionsOnReset = 0x1000,
};

// One field per RM.INI token. Atomic because tests and a late reader may
// touch them from several threads; callers use them as plain numbers.
struct RmIniSettingsRecord {
  std::atomic<uint32_t> DBG_MODE{0};
  std::atomic<uint32_t> LOG_MODE{0};
  std::atomic<uint32_t> PARAM01{0};
  std::atomic<uint32_t> PARAM02{0};
  std::atomic<uint32_t> PARAM03{0};
  std::atomic<uint32_t> PARAM04{0};
  std::atomic<uint32_t> INSIZER{32};
  std::atomic<uint32_t> OUTSIZER{128};
  std::atomic<uint32_t> INSIZEW{32};
  std::atomic<uint32_t> OUTSIZEW{128};
  std::atomic<uint8_t> FILLBYTE{0};
};
extern RmIniSettingsRecord RmIniSettings;

// Stores the defaults of INSIZER, OUTSIZER, INSIZEW, OUTSIZEW and FILLBYTE
// (the start does this just before reading the file).
void SetRmIniDefaults();

// Opens the install folder's RM.INI, else its Common\RM.INI, for reading:
// 1 when one is open, else 0 ("\nFile Open Error:   file=%s" on standard
// output). Without a readable install folder nothing is opened: the
// current folder is never searched.
int OpenRmIniFile();
// Reads the open settings file to its end, stores the settings, closes it.
void ParseRmIniFile();
// Windows path of the settings file that the last OpenRmIniFile opened
// (empty when it opened none); the unknown-token messages name it.
std::string RmIniPath();

// What the start of the library (and of the agent) does: defaults, then the
// settings file when there is one.
void LoadRmSettings();

}  // namespace core
