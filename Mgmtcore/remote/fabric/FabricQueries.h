// Queries of the Fibre Channel fabric itself, sent as common-transport (CT)
// requests through this host's own ports: the name server's symbolic node
// name, the management service's fabric object (the switch's priority
// levels), and whether a node is the maker's.
//
// Requests are built with AllocCtBuffers (host-order header). The
// pass-throughs convert the 16-byte header to wire order before the send
// and the reply's header back after an accepted send (neither while
// remote::NoConversionFlag is set); the payload travels as the caller laid
// it out. A port is eligible when it is an online N_Port. The per-board
// semaphore is taken around each attribute read and as a gate before a
// send, never held during it; HBA API handles are opened per call.
#pragma once
#include <cstdint>

#include "mgmtcore/rm_api.h"
#include "remote/address/HostAddr.h"

namespace remote::fabric {

inline constexpr uint32_t kFabricObjectReplySize = 2048;
inline constexpr uint32_t kMaxFabricPriorities = 3;

// Through the first eligible port of any local adapter (HBA API order) that
// gets an accept: 0, else 253 (also when every port got a reject). Every
// try sends the request as the caller built it. The WWN is not used.
uint32_t IssueCtPassthruV2(const uint8_t* wwn, uint8_t* request, uint32_t requestSize, uint8_t* response,
                           uint32_t responseSize);
// One send through HBA API adapter 'hbaapiIndex' (board 'board'): 0, 64
// (semaphore held elsewhere), 253 (adapter not opened) or the HBA API's
// status. 'request' holds its size rounded up to a multiple of 4.
uint32_t IssueCtPassthruV2Low(const uint8_t* wwn, uint8_t* request, uint32_t requestSize, uint8_t* response,
                              uint32_t responseSize, uint32_t hbaapiIndex, int32_t board);

// Through the local port whose port name (else node name) is 'portWwn',
// with the driver interface library: 0 for an accept or a reject (the
// caller reads the response code), 3 no local board, 190 no HBA API
// adapter, 253 no such port, 351 the port is not an online N_Port, 64, or
// an HBA API status.
uint32_t IssueCtPassthruV3(const uint8_t* portWwn, uint8_t* request, uint32_t requestSize, uint8_t* response,
                           uint32_t responseSize);
// One send through the driver interface library: 0, 1 (send failed), 64
// or 253.
uint32_t IssueCtPassthruV3Low(const uint8_t* wwn, uint8_t* request, uint32_t requestSize, uint8_t* response,
                              uint32_t responseSize, uint32_t hbaapiIndex, int32_t board);

// The switch's level priorities into the priority level record (u32 count
// at 4, u16 priority i at 16 + 2i, at most 3; word 0 is the caller's):
// 0 (count 0 when the fabric reports the feature off), 376 when the switch
// rejects the query as not supported, 1 for another reject or a malformed
// reply, or the pass-through's status.
uint32_t GetFabricObject(const uint8_t* portWwn, void* record);
// The reply half of GetFabricObject: 'reply' holds 'size' bytes from its
// host-order CT header on. The walk never reads past 'size' and ends at an
// entry it cannot take.
uint32_t ReadFabricObject(const uint8_t* reply, uint32_t size, uint8_t* record);

// The symbolic name of a node from the fabric's name server, into 'name'
// (room for 255 characters and the zero): 0, 1 (rejected, or an empty
// name: 'name' untouched), or the pass-through's status. 'host' is not
// used: the question goes to the fabric of this host's ports.
uint32_t GetSymbolicNodeName(const RM_HostAddr& host, const uint8_t* nodeWwn, char* name);
// 0 when the node is the maker's (a maker's company identifier in its
// NAA 1, 2 or 5 name, else "KORVAT" in its symbolic name), else 190.
uint32_t IsKorvatNodeName(const RM_HostAddr& host, const uint8_t* nodeWwn);

}  // namespace remote::fabric
