// The sections of a dump report that describe the host, the driver and the
// adapter: revision information, adapter information, driver parameters
// and the configuration regions. Each is a text section of the report; the
// FC sections are also host string records of the binary dump (none for
// the revision and adapter information of a temperature-event dump).
// Sections whose data cannot be read are left out or empty; the four
// groups always return 0.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/HbaAttributes.h"
#include "hbaapi/hbaapi.h"

namespace dump {

// How the report names and reads the adapter.
enum DumpAdapterKind : uint32_t {
  kAdapterFc = 0,         // an FC adapter of the older lines
  kAdapterCnaMac = 1,     // an Oskerlin converged function known by its MAC
  kAdapterCnaFcoe = 2,    // an Oskerlin FCoE function known by its WWPN
  kAdapterCnaOther = 3,   // another Oskerlin converged function (MAC)
  kAdapterKorsitFc = 4,   // an FC port of the 16Gb and 32Gb lines
  kAdapterKorsitCna = 5,  // a converged function handled as an FC-style port
};

// What the adapter information sections read of the port.
struct AdapterFacts {
  const uint8_t* wwn = nullptr;
  int32_t board = -1;
  uint32_t deviceId = 0;  // the board's family code
  HBA_ADAPTERATTRIBUTES adapter{};
  HBA_PORTATTRIBUTES port{};
  core::AddlHbaAttributes addl{};
};

uint32_t Dump_RevisionInfo(const AdapterFacts& facts, FILE* txt, FILE* dmp, uint32_t kind);
uint32_t Dump_AdapterInfo(const AdapterFacts& facts, FILE* txt, FILE* dmp, uint32_t kind);
uint32_t Dump_DriverParams(const uint8_t* wwn, FILE* txt, FILE* dmp);
uint32_t Dump_ConfigRegions(uint32_t board, FILE* txt, FILE* dmp);

// Single sections.
uint32_t Dump_DriverParamsTable(const uint8_t* wwn, FILE* txt, FILE* dmp);
uint32_t Dump_WindowsDriverParams(const uint8_t* wwn, FILE* txt, FILE* dmp);
uint32_t Dump_ConfigRegion(uint32_t board, FILE* txt, FILE* dmp, uint32_t region, const char* title);
uint32_t Dump_Lmsd(uint32_t board, FILE* txt);

// The decoded VPD text of region 14 ("Bad VPD Data" when it does not start
// with an identifier string).
std::string DecodedVpdText(const uint8_t* data, uint32_t length);
// "Windows Storport Miniport", ... by driver type; "Unknown" beyond.
const char* DriverTypeName(int32_t type, bool readable);

}  // namespace dump
