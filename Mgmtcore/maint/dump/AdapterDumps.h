// The dumps of a local adapter: the user-initiated dump behind
// LRM_GenerateDump, the dump the driver reports it has taken, and the
// temperature-event dump. Each classifies the adapter, names and purges its
// files, writes the report sections and, holding the adapter's semaphores,
// collects the binary data (flash-file-system image, SLI interface and
// memory dumps, logs, the NODA tree report).
//
// Every path that opened files ends and closes them; every path that took
// semaphores releases them; a caller's own report file is closed on every
// path. 200 failed semaphore tries give 64 without touching the adapter.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace dump {

inline constexpr uint32_t kSemaphoreTries = 200;

// 'ownTxt': a report the caller opened, under the ".part" name 'ownTxtPart'
// (empty: under its own name), which takes its name once the dump is whole.
uint32_t Dump_UserInitiatedEpt(const uint8_t* hostAddress, const uint8_t* wwn, FILE* ownTxt,
                               const std::string& ownTxtPart = {});
uint32_t Dump_DriverDumpEpt(uint32_t board, const void* out, uint32_t outSize);
// Event type 1 critical, 2 threshold, 3 normal.
uint32_t Dump_TemperatureDumpEpt(uint32_t board, uint32_t eventType, uint32_t temperature);
// 9 in target mode; 251 when the port refuses dumps; else the user dump.
uint32_t _IntGenerateDump(const uint8_t* hostAddress, const uint8_t* wwn);

// Whether the driver and the driver interface library can take a user
// dump: by driver type against the library's version text.
bool DumpDriverVersionPasses(int32_t driverType, const char* libraryVersion, uint32_t board);

}  // namespace dump
