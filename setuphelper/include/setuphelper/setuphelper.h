/* The installer's actions: plain C functions with 8-bit texts and integer
 * arguments, each answering an integer (0 for success, a small code of its
 * own, or the Windows error of the step that failed). None keeps state. */
#ifndef SETUPHELPER_SETUPHELPER_H
#define SETUPHELPER_SETUPHELPER_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t CheckDriverVersion(void);
uint32_t DeleteDirectory(const char* path);
uint32_t GetAdapterCount(void);
uint32_t InitPing(void);
uint32_t InstallService(const char* program, uint32_t autoStart);
uint32_t IsQuentaMgrRunning(void);
uint32_t IsFerrowMgrRunning(void);
uint32_t IsZelvaportRunning(void);
uint32_t IsDrosselRunning(void);
uint32_t OkToInstallHbaApiInSystemDir(void);
uint32_t QueryUserForMgmtMode(void);
uint32_t RegisterComServer(const char* path);
uint32_t RemoveLocMacKey(const char* keyPath, const char* subkey);
uint32_t RemoveRegistryKey(const char* subkey);
uint32_t RemoveRegistryValue(const char* subkey, const char* valueName);
uint32_t SetLocMacRegistryString(const char* keyPath, const char* valueName, const char* text);
uint32_t SetLocMacRegistryValue(const char* keyPath, const char* valueName, uint32_t number);
uint32_t SetPing(uint32_t number);
uint32_t SetRegistryString(const char* subkey, const char* valueName, const char* text);
uint32_t SetRegistryValue(const char* subkey, const char* valueName, uint32_t number);
uint32_t StartStopService(const char* name, uint32_t stop);
uint32_t UninitInstallSettings(void);
uint32_t UninstallService(const char* program);
uint32_t UninstallWindowsWebLaunch(void);
uint32_t UnregisterComServer(const char* path);

#ifdef __cplusplus
}
#endif
#endif
