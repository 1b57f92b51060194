#include "api/Versions.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "adapterid/AdapterIdentity.h"
#include "adapterid/ModelTables.h"
#include "api/Status.h"
#include "core/FeatureList.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"
#include "plat/paths.h"
#include "plat/text.h"
#include "plat/version.h"
#include "zdl/zdl.h"

namespace api {
namespace {

struct VersionKind {
  uint32_t type;
  const char* label;
};
constexpr VersionKind kVersionKinds[] = {
    {RM_VERSION_TYPE_CLI, "Zelvaport Version: "},         {RM_VERSION_TYPE_MGMTCORE, "MGMTCORE Version:     "},
    {RM_VERSION_TYPE_DISCOVERY, "Discovery Version: "},   {RM_VERSION_TYPE_ZDL, "ZDLlib Version:    "},
    {RM_VERSION_TYPE_NODA_SERVICE, "NODA Serv Version: "}, {RM_VERSION_TYPE_NODA_LIBRARY, "NODA Lib Version:  "},
    {RM_VERSION_TYPE_AGENT, "RMAgent Version:   "},        {RM_VERSION_TYPE_QUENTA, "Quenta Version: "},
};

const char* LabelOf(uint32_t type) {
  for (const VersionKind& k : kVersionKinds)
    if (k.type == type) return k.label;
  return "BAD VERSION TYPE   ";
}

// The text when it fits (its length below the size), else 255 with the
// buffer as it was; the size becomes the text's length either way.
uint32_t CopyVersionText(std::string_view version, char* text, uint32_t* size) {
  const uint32_t length = static_cast<uint32_t>(version.size());
  const uint32_t room = *size;
  *size = length;
  if (length >= room) return kStatusBufferOverflow;
  std::memcpy(text, version.data(), length);
  text[length] = '\0';
  return kStatusOk;
}

// A component's file in the install folder. The staged tree names files
// the platform's way, so a Windows library name also finds the staged
// shared object and a program name also finds the program without its
// extension (programs sit at the install folder's root).
uint32_t ComponentVersion(const char* windowsName, const char* stagedName, char* text, uint32_t* size) {
  if (text == nullptr || size == nullptr) return kStatusInvalidArgument;
  char folder[plat::kMaxPath] = {};
  // Without the whole install folder there is no component to read: the
  // names would be taken in the current folder, or in a folder the cut
  // text happens to name.
  if (core::GetAppInstallDirA(folder, sizeof folder) != core::kInstallDirOk) {
    *size = 0;
    return kStatusInternalCallFailed;
  }
  const std::string base = folder;
  for (const std::string& candidate :
       {base + "Common\\" + windowsName, base + "Common\\" + stagedName, base + stagedName}) {
    std::error_code ec;
    if (std::filesystem::exists(plat::hostPath(candidate), ec)) return FileVersionText(candidate.c_str(), text, size);
  }
  return FileVersionText((base + "Common\\" + windowsName).c_str(), text, size);
}

}  // namespace

uint32_t FileVersionText(const char* fileName, char* text, uint32_t* size) {
  if (fileName == nullptr || text == nullptr || size == nullptr) return kStatusInvalidArgument;
  const auto version = plat::readFileVersion(plat::hostPath(fileName));
  if (!version) {
    *size = 0;
    return kStatusInternalCallFailed;
  }
  return CopyVersionText(plat::versionText(*version), text, size);
}

}  // namespace api

using namespace api;

KVT_EXPORT RM_STATUS RM_GetZdlLibVer(char* text) {
  if (text != nullptr) ZDL_GetLibVer(text);
  return kStatusOk;
}

KVT_EXPORT RM_STATUS RM_GetVersionFromWinFile(const char* fileName, char* text, uint32_t* size) {
  return FileVersionText(fileName, text, size);
}

KVT_EXPORT RM_STATUS RM_GetNodaLibraryVersion(char* text, uint32_t* size) {
  return ComponentVersion("NODA.dll", "libnoda.so", text, size);
}

KVT_EXPORT RM_STATUS RM_GetRMAgentVersion(char* text, uint32_t* size) {
  return ComponentVersion("Hostagent.exe", "Hostagent", text, size);
}

KVT_EXPORT RM_STATUS RM_NodaVersion(char* text, uint32_t size) {
  if (text == nullptr) return kStatusInvalidArgument;
  const char* version = core::GetNodaVersionBuffer();
  const size_t length = strnlen(version, 256);
  if (length >= size) return kStatusBufferOverflow;
  std::memcpy(text, version, length);
  text[length] = '\0';
  return kStatusOk;
}

KVT_EXPORT RM_STATUS RM_GetVersion(uint32_t versionType, char* text, uint32_t* size) {
  if (text == nullptr || size == nullptr) return kStatusInvalidArgument;
  uint32_t status = kStatusBadVersionType;
  std::string version;
  switch (versionType) {
    case RM_VERSION_TYPE_CLI:
    case RM_VERSION_TYPE_MGMTCORE:
    case RM_VERSION_TYPE_DISCOVERY:
      version = kLibraryVersionText;
      break;
    case RM_VERSION_TYPE_ZDL: {
      char zdl[64] = {};
      RM_GetZdlLibVer(zdl);
      version = zdl;
      break;
    }
    case RM_VERSION_TYPE_NODA_SERVICE:
      version.assign(core::GetNodaVersionBuffer(), strnlen(core::GetNodaVersionBuffer(), 256));
      break;
    case RM_VERSION_TYPE_QUENTA: {
      char quenta[16];
      std::snprintf(quenta, sizeof quenta, "%d.%d%c%d", 2, 1, 'a', 0);
      version = quenta;
      break;
    }
    default:
      break;
  }
  switch (versionType) {
    case RM_VERSION_TYPE_NODA_LIBRARY:
      status = RM_GetNodaLibraryVersion(text, size);
      break;
    case RM_VERSION_TYPE_AGENT:
      status = RM_GetRMAgentVersion(text, size);
      break;
    default:
      if (versionType >= RM_VERSION_TYPE_CLI && versionType <= RM_VERSION_TYPE_QUENTA)
        status = CopyVersionText(version, text, size);
      break;
  }
  if (core::LogOn(core::kLogVersion)) {
    if (status == kStatusOk)
      core::LogPrintf(core::RmLogFile.load(), "RM_GetVersion OK: [%d] %s %s VerStrSize=%u returnedSize=%u",
                      versionType, LabelOf(versionType), text, *size, static_cast<uint32_t>(strlen(text)));
    else
      core::LogPrintf(core::RmLogFile.load(), "RM_GetVersion FAILED: error=%d VersType=%d", status, versionType);
  }
  return status;
}

// The model name of an HBA Type value (a PCI device id in its low 24
// bits): the family's own model from the adapter model tables (ids that
// name no board of the family, so that no board row answers).
KVT_EXPORT RM_STATUS RM_GetAdapterType(uint32_t hbaType, char* name) {
  if (name == nullptr) return kStatusInvalidArgument;
  name[0] = '\0';
  const uint32_t deviceId = hbaType & 0xFFFFFF;
  if (deviceId == 0 || deviceId > 0xFFFF) return kStatusInvalidArgument;
  constexpr uint32_t kNoBoard = 0xFFFF;
  adapterid::AdapterIdentity identity = adapterid::MakeAdapterIdentity(deviceId, kNoBoard, kNoBoard, kNoBoard);
  if (adapterid::GetAdapterModelInfo(&identity) != adapterid::kModelFound) return kStatusInvalidArgument;
  const char* model = identity.Model[0] != '\0' ? identity.Model : identity.BaseModel;
  plat::copyText(name, 80, model);
  return name[0] != '\0' ? kStatusOk : kStatusInvalidArgument;
}

// Without a block nothing can be answered: 4, as a version read without a
// buffer.
KVT_EXPORT RM_STATUS LRM_GetAllVersions(char* versions) {
  if (versions == nullptr) return kStatusInvalidArgument;
  for (uint32_t i = 0; i < RM_VERSION_TEXT_COUNT; ++i) {
    char* field = versions + i * RM_VERSION_TEXT_BYTES;
    uint32_t size = RM_VERSION_TEXT_BYTES;
    if (RM_GetVersion(RM_VERSION_TYPE_CLI + i, field, &size) != kStatusOk || size == 0)
      std::snprintf(field, RM_VERSION_TEXT_BYTES, "%s", "Not Available");
  }
  return kStatusOk;
}
