// Settings of the CIM client, read from the registry of the system root
// (HKLM SOFTWARE\Korvat\SVManager\CimClient): the CimClient rows of the
// product's settings catalogue (Mgmtcore/base/Settings.def). A value that
// is missing, of another type or out of its range gives the row's default.
#pragma once
#include <string>

#include "cimclient/Types.h"

namespace kvtcim {

struct ClientSettings {
  std::string caBundle;     // CaBundle: extra trusted CA certificates (PEM file; a Windows path or a host path); empty: none
  Uint64 replyLimitBytes;   // ReplyLimitBytes: largest reply body taken
  Uint32 replyDepthLimit;   // ReplyDepthLimit: deepest element nesting taken in a reply
};

inline constexpr const char* kClientSettingsKey = "SOFTWARE\\Korvat\\SVManager\\CimClient";

KVTCIM_API ClientSettings readClientSettings();

}  // namespace kvtcim
