// The caller records of the converged-adapter CIM methods: the byte
// offsets the methods read and write them at (the records also travel in
// the remote protocol; a test holds these against the converged layer's
// structs), and the conversions between their fields and the provider's
// values.
#pragma once
#include <cstddef>
#include <cstdint>

#include "cim/CimClientApi.h"

namespace cim {

// RM_AdapterPersonalityInfo: count, current, pending, a word left alone,
// then 64-byte name slots.
namespace personality {
inline constexpr size_t kCount = 0, kCurrent = 4, kPending = 8, kSlots = 16, kSlotBytes = 64;
}

// The configured-profile part of RM_AdapterPortConfig.
namespace portconfig {
inline constexpr size_t kProfileId = 5608, kPorts = 5620, kPortBytes = 332;
// Within a port block: the multichannel type, then the function list.
inline constexpr size_t kMcType = 0, kFunctionList = 4;
// Within a function list: the count, then 16 entries of protocol and flags.
inline constexpr size_t kFunctionCount = 0, kFunctions = 4, kFunctionBytes = 20, kFunctionFlags = 4;
inline constexpr size_t kFunctionListBytes = 324;
inline constexpr uint32_t kMaxFunctions = 16;
inline constexpr uint32_t kSriovFlag = 0x20;
// The configuration instances' properties of ports 0 to 3: the function
// protocols, numbers and MAC addresses, and the protocols each function
// may take.
inline constexpr const char* kConfigPort[] = {"ConfigPort0", "ConfigPort1", "ConfigPort2", "ConfigPort3"};
inline constexpr const char* kFuncNumPort[] = {"FuncNumPort0", "FuncNumPort1", "FuncNumPort2", "FuncNumPort3"};
inline constexpr const char* kMacAddrPort[] = {"MACAddrPort0", "MACAddrPort1", "MACAddrPort2", "MACAddrPort3"};
inline constexpr const char* kFuncProtocolsPort[] = {"FuncProtocolsPort0", "FuncProtocolsPort1",
                                                     "FuncProtocolsPort2", "FuncProtocolsPort3"};
}  // namespace portconfig

// CnaFipParams and the first entry of CnaFcfConnectList.
namespace fip {
inline constexpr size_t kFcMap = 4, kVlanValid = 7, kVlanId = 8;
inline constexpr size_t kConnectFlags = 4, kConnectVlanId = 8, kFabricName = 12, kSwitchName = 20;
inline constexpr uint32_t kVlanValidFlag = 0x20;
}  // namespace fip

// The DCB records: LLDP (six words), DCBX (state, mode), PFC (bitmap,
// enabled), the application TLVs (15 entries of protocol id and bitmap).
namespace dcbrec {
inline constexpr size_t kLldpFields = 6;
inline constexpr size_t kDcbxState = 0, kDcbxMode = 12;
inline constexpr size_t kPfcBitmap = 0, kPfcEnabled = 8;
inline constexpr size_t kTlvEntries = 40, kTlvEntryBytes = 16, kTlvProtocolId = 4, kTlvBitmap = 12;
inline constexpr uint32_t kTlvEntryCount = 15;
inline constexpr uint32_t kFcoeEthertype = 0x8906, kIscsiPort = 3260;
}  // namespace dcbrec

// RM_ChannelMgmtCNAInfo and RM_ChannelMgmtPortInfo with its 132-byte
// channel entries.
namespace channel {
inline constexpr size_t kCurrentType = 0, kCurrentState = 4, kConfiguredState = 8, kAvailable = 12,
                        kConfiguredType = 16;
inline constexpr size_t kUpdateMask = 0, kChannelCount = 4, kChannels = 12, kChannelBytes = 132;
inline constexpr size_t kType = 0, kFunction = 4, kState = 8, kMac = 12, kLpvid = 20, kMinBandwidth = 24,
                        kMaxBandwidth = 28, kName = 32, kNameBytes = 32, kInnerLpvid = 64;
inline constexpr uint32_t kMaxChannels = 16;
}  // namespace channel

// The protocol names of a port's function list (the 324-byte block at
// 'functionList'): one per function counted (at most 16), "NIC", "ISCSI",
// "FCOE", "NIC+ROCE", any other code "NONE"; a code of -1 takes the
// element of 'current' at its place (the setting as it is), "NONE" where
// 'current' has none.
kvtcim::Array<kvtcim::String> PortFunctionListToProtocolNames(const void* functionList,
                                                              const kvtcim::Array<kvtcim::String>* current = nullptr);

// The set bits of a bitmap, lowest first, appended (0x29: 0, 3, 5).
void PriorityBitsToList(uint32_t bitmap, kvtcim::Array<kvtcim::Uint32>& out);
// The highest set bit; -1 for 0.
int32_t HighestPriorityBit(uint32_t bitmap);
// The eight priority groups' member lists (PriorityGroupOne ... Eight, each
// that the instance has) and ValidateRule 0.
void WritePGMembership(kvtcim::CIMInstance& data, const int32_t* bitmaps);

// Channel-management type numbers (0 none, 1 UMC, 2 vNIC1, 3 vNIC2, 4 UFP,
// 5 NPAR, 6 OEM flex, 7 OEM UMC, 8 OEM flex QBG) from a provider's text,
// by its start (case counts: vnic1 is 0).
void ConvertStrToMgmtType(uint32_t& type, const char* text);
// The channels of a port (its logical port instance) among the channel
// setting data, into the port record: 1 when the port names no serial.
uint32_t GetCMPortInfo(const kvtcim::CIMInstance& port, const kvtcim::Array<kvtcim::CIMInstance>& settings,
                       void* info);

}  // namespace cim
