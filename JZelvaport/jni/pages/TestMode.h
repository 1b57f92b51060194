// The converged-adapter test mode: once switched on (for the life of the
// process) the configuration and channel pages read and write a built-in
// data set of sixteen fake adapters instead of the library. Every read and
// write of the data set goes through one lock, and fills the set first, so
// a write made before any read is kept.
#pragma once
#include <cstdint>

#include "mgmtcore/rm_cna.h"

namespace jnibridge::testmode {

inline constexpr int kSlots = 16;
inline constexpr int kChannelPorts = 4;

struct MockAdapter {
  RM_ChannelMgmtCNAInfo channels;
  RM_ChannelMgmtPortInfo ports[kChannelPorts];
  RM_AdapterConfigInfo config;
  RM_ProfileList profiles;
};

bool On();
void SwitchOn();
// An id outside 0-15 keeps the current one.
void Select(int32_t id);
// The active half becomes the configured one; an id outside 0-15 does nothing.
void Reboot(int32_t id);

// Copies out of and into the current slot, each under the lock.
// ReadConfig recomputes the SR-IOV summary of the configured half first.
void ReadConfig(RM_AdapterConfigInfo* config, RM_ProfileList* profiles);
RM_AdapterConfigInfo CopyConfig();
// Stored with RebootRequired set.
void WriteConfig(const RM_AdapterConfigInfo& config);
// -1 restores the slot's built counts; another count caps each port at 16
// functions; a slot without ports stays as it is.
void SetAriFuncs(int32_t count);
// The port is the configured port whose function 0 has 'mac'; a port not
// found reads as a zero record, and a write to it is dropped.
void ReadChannels(const uint8_t mac[6], RM_ChannelMgmtCNAInfo* adapter, RM_ChannelMgmtPortInfo* port);
void WriteChannels(const uint8_t mac[6], const RM_ChannelMgmtPortInfo& port);

}  // namespace jnibridge::testmode
