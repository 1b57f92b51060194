// Software resources that clients send to the agent (firmware and other
// files, operation 0x0133 in several requests): each transfer writes one
// file in the repository folder.
//
// Transfers are kept per connection and file name, so two clients sending
// resources at the same time never write into each other's file; a name
// that another live connection is receiving is refused. A connection that
// has gone (its slot reused by a new connection) loses its open transfers,
// and a connection's new transfer ends its unfinished one; the partial
// files of both are deleted.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "mgmtcore/rm_api.h"

namespace agent {

inline constexpr size_t kRepositoryPathChars = 255;

// Opens "<repository>\<name>" for writing raw bytes (created or
// truncated) as the connection's transfer of that name and its current
// one: 0 with the name in 'landed', or 174 for a name that is not a plain
// file name (core::IsPlainFileName), a path that does not fit, a name in
// transfer on another live connection, or a file that cannot be created.
uint32_t CreateSoftwareResourceFile(uint32_t connection, std::string_view name, std::string* landed = nullptr);
// The name of the connection's current transfer (its last create, while
// open), empty when there is none.
std::string CurrentSoftwareResource(uint32_t connection);
// Closes the transfer and deletes its partial file: 0, or 174 when there
// is none.
uint32_t DiscardSoftwareResource(uint32_t connection, std::string_view name);
// Appends to the connection's open transfer of the name: 0, or 174 when
// there is none or the write fails.
uint32_t AppendSoftwareResource(uint32_t connection, std::string_view name, const void* data, uint32_t length);
// Closes the transfer (the file stays): 0, or 174 when there is none or
// its last bytes cannot be written (the partial file is then deleted).
uint32_t CloseSoftwareResource(uint32_t connection, std::string_view name);
// The Windows path of the connection's transfer of the name, empty when
// there is none.
std::string SoftwareResourcePath(uint32_t connection, std::string_view name);
// Ends every unfinished transfer and deletes its partial file (teardown,
// tests).
void CloseAllSoftwareResources();

// Whether a connection handle still names a live connection. Default: the
// process's server half knows its peer.
void SetConnectionLivenessCheck(std::function<bool(uint32_t connection)> alive);

}  // namespace agent
