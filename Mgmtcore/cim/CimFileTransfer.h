// Files between this host and a CIM host over HTTPS (the host's web
// server, Basic authentication with the CIM user's credentials): firmware
// images go up into its /tmp, dump files come down from its datastore.
//
// TLS is always verified (the platform's CAs plus the CimCaBundle setting);
// the credentials go only into the transfer's Basic authentication, never
// into a trace. Only an HTTP 2xx answer is a success. Every wait runs on
// the platform clock: a connection gets CimTransferConnectTimeout, a
// transfer under 1 KB/s for CimTransferStallTimeout ends, an upload ends
// after CimUploadTimeout; the port is CimFilePort (443).
#pragma once
#include <cstddef>
#include <cstdint>

#include "mgmtcore/rm_api.h"

namespace cim {

// The upload target's room: "/tmp/" and a name of at most 250 characters.
inline constexpr size_t kCimTargetPathBytes = 256;

// Uploads a local file to "/tmp/<its base name>" ("/tmp/fwupgradefile"
// when it has none or one of 251 characters or more) and writes that path
// into 'targetPath' (at least kCimTargetPathBytes). 0; 200 the file cannot
// be read; 1 no transfer; 174 the transfer or the host refused it.
uint32_t UploadFileToCimHost(CIMCredentials entry, const char* localPath, char* targetPath);

}  // namespace cim
