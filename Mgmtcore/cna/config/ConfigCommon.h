// What the converged configuration operations share: the adapter model's
// answers they start from (features, node tags, CNA attributes, the
// driver type), a seam tests replace with a tree of their own; the trace;
// the multichannel type texts and the port speed check.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cna/records/ConfigRecords.h"

namespace cnaconfig {

struct ConfigLookup {
  std::function<uint32_t(const uint8_t* wwn, uint32_t tag, uint32_t* value)> feature;
  // KvtGetCNATags: the controller, the function's physical and logical
  // tags and the logical index.
  std::function<uint32_t(const uint8_t* wwn, uint32_t* controller, uint32_t* physical, uint32_t* logical,
                         uint32_t* index)>
      functionTags;
  // The controller and the port's PortDiscoveryAndConfiguration group.
  std::function<uint32_t(const uint8_t* wwn, uint32_t* controller, uint32_t* port)> portTags;
  std::function<uint32_t(const uint8_t* wwn, uint32_t id, uint32_t* value)> cnaAttribute;
  // The driver type of a local port (3 when the WWN is no local board).
  std::function<uint32_t(const uint8_t* wwn, uint32_t* type)> driverType;
  // Whether the feature list has seen a NIC virtual function.
  std::function<bool()> nicVirtualFunctionSeen;
};
// Members left empty keep what is installed.
void InstallConfigLookup(const ConfigLookup& lookup);
void ResetConfigLookup();
const ConfigLookup& Lookup();

// The manager's answers for "no such converged function".
inline bool NoSuchFunction(uint32_t status) { return status == 2 || status == 6; }

// 0 with the value, or the query's failure.
uint32_t Feature(const uint8_t* wwn, uint32_t tag, uint32_t* value);
// A feature that reads and is 1.
bool FeatureOn(const uint8_t* wwn, uint32_t tag);

// A time-stamped line of RM.LOG when LOG_MODE has 'bit'.
void Trace(uint32_t bit, const char* format, ...) __attribute__((format(printf, 2, 3)));
void TraceV(uint32_t bit, const char* format, va_list args);
inline constexpr uint32_t kTraceCalls = 0x1;
inline constexpr uint32_t kTraceDetail = 0x2;
inline constexpr uint32_t kTraceNic = 0x800;
inline constexpr uint32_t kTraceVpd = 0x8000;
inline constexpr uint32_t kTraceMal = 0x80000;
inline constexpr uint32_t kTraceBaseT = 0x400000;

// Whether 'text' begins with 'prefix', case ignored.
bool BeginsWith(const char* text, const char* prefix);
// The multichannel type of a mode text (upper-cased, by prefix).
int32_t ChannelTypeOfMode(const char* text);
// Mask bits of a supported-types text ("UMC,vNIC1,...").
uint32_t SupportedMaskOf(const char* text);
// The text's tokens at ','; upper-cased.
std::vector<std::string> UpperTokens(const char* text);

// Checks every port of the controller before a multichannel mode is
// configured: 710 when a port cannot run 10 Gb, 0 otherwise (a port whose
// speed settings do not read is skipped).
uint32_t CheckPortSpeeds(uint32_t controller);

// The node tags of an enumeration (room for 1024).
uint32_t EnumerateTags(const std::function<uint32_t(uint32_t* count, int32_t* tags)>& fn, std::vector<int32_t>* tags);

}  // namespace cnaconfig
