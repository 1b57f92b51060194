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
#include <functional>

#include "base/ServiceSeam.h"
#include "mgmtcore/rm_api.h"

namespace cim {

// The upload target's room: "/tmp/" and a name of at most 250 characters.
inline constexpr size_t kCimTargetPathBytes = 256;

// Uploads a local file to "/tmp/<its base name>" ("/tmp/fwupgradefile"
// when it has none or one of 251 characters or more) and writes that path
// into 'targetPath' (at least kCimTargetPathBytes). 0; 200 the file cannot
// be read; 1 no transfer; 174 the transfer or the host refused it.
uint32_t UploadFileToCimHost(CIMCredentials entry, const char* localPath, char* targetPath);

// Where a test of a wrapper that uploads puts in its own upload; the
// default is the HTTPS upload.
struct CimUploadHooks {
  std::function<uint32_t(const CIMCredentials& entry, const char* localPath, char* targetPath)> upload;
};
CimUploadHooks DefaultCimUploadHooks();
using CimUploadSeam = core::ServiceSeam<CimUploadHooks, &CimUploadHooks::upload>;
CimUploadSeam& CimUploadHooksSeam();

// Copies a file of the port's dump directory (CimGetDumpDirectory; 27 when
// it cannot be read, at once) into "<localFolder>\<fileName>": 0; 4 a
// file name that is not plain or a local path over 255 characters (no
// request); 200 the local file cannot be made; 174 the transfer or the
// host refused it, after two attempts. The file appears only when whole.
uint32_t DownloadDumpFileFromCimHost(CIMCredentials entry, HBA_WWN wwn, const char* localFolder,
                                     const char* fileName);

// A firmware image for the port as the provider takes it: uploaded, then
// installed from the host's copy, or streamed through CIM; 1 when the
// provider's way cannot be read or is neither.
uint32_t CimDownloadFirmware(CIMCredentials entry, const char* localImagePath, HBA_WWN wwn);

}  // namespace cim
