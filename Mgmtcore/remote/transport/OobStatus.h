// Status codes of the framed TCP transport. They have no texts: the
// exchange maps them to management status codes.
#pragma once
#include <cstdint>

inline constexpr uint32_t kOobGeneralFailure = 1001;  // no event, unexpected state, payload not placed
inline constexpr uint32_t kOobNoMemory = 1002;        // also: a request callback asking for a retry
inline constexpr uint32_t kOobNoRequestRecord = 1003; // all 20 records of the connection in use
inline constexpr uint32_t kOobNoSlot = 1004;          // all connection slots in use
inline constexpr uint32_t kOobNotResolved = 1005;
inline constexpr uint32_t kOobBindFailed = 1006;
inline constexpr uint32_t kOobSocketFailed = 1007;    // socket, socket settings or listen
inline constexpr uint32_t kOobConnectFailed = 1008;
inline constexpr uint32_t kOobTimeout = 1009;
inline constexpr uint32_t kOobAlreadyStarted = 1010;
inline constexpr uint32_t kOobNotStarted = 1011;      // also: the half stopped under a waiting request
inline constexpr uint32_t kOobBadVersion = 1012;
inline constexpr uint32_t kOobStartupFailed = 1014;
inline constexpr uint32_t kOobWouldBlock = 1015;      // internal: a send still in progress
inline constexpr uint32_t kOobSocketError = 1016;
inline constexpr uint32_t kOobQueued = 1017;          // internal: wait for the completion
inline constexpr uint32_t kOobBroken = 1018;          // reset, aborted, timed out or closed by the peer
inline constexpr uint32_t kOobClosing = 1019;         // also: the connection closed under a waiting request
inline constexpr uint32_t kOobBadHandle = 1020;
inline constexpr uint32_t kOobConnectTimeout = 1023;
inline constexpr uint32_t kOobReserved1024 = 1024;    // never produced; treated like 1018
inline constexpr uint32_t kOobRequestHeld = 1025;     // internal: a request callback held its request (holdRequest)
