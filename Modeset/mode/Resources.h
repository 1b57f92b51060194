// The mode tool's dialog template and string table, and the ids the code
// names.
#pragma once
#include <cstdint>
#include <span>

#include "plat/dialog.h"

namespace modeset {

namespace id {
inline constexpr int kOk = 1;
inline constexpr int kFullManagement = 1000;
inline constexpr int kLocalPlus = 1001;
inline constexpr int kUserModeChange = 1002;
inline constexpr int kStrictlyLocal = 1004;
inline constexpr int kReadOnly = 1005;
inline constexpr int kManagementHost = 1006;
inline constexpr int kSecure = 1007;
inline constexpr int kHostEdit = 2247;
inline constexpr int kExclude = 2250;
inline constexpr int kHostLabel = 2259;
inline constexpr int kTcpGroup = 2265;
inline constexpr int kRegister = 2266;
inline constexpr int kHostGroup = 2267;
inline constexpr int kSelectMode = 2268;
inline constexpr int kMarkerReadOnly = 2269;
inline constexpr int kMarkerUserModeChange = 2270;
inline constexpr int kMarkerOk = 2271;
inline constexpr int kManagementHostText = 2272;
inline constexpr int kModeGroup = 2273;
inline constexpr int kTcpEnable = 2274;
inline constexpr int kPortLabel = 2275;
inline constexpr int kPortEdit = 2276;
inline constexpr int kPortWarning = 2277;
}  // namespace id

namespace str {
inline constexpr uint32_t kTitleZelvaport = 60000;
inline constexpr uint32_t kTitleQuenta = 60001;
inline constexpr uint32_t kTitleFerrow = 60002;
inline constexpr uint32_t kCaption = 60003;
inline constexpr uint32_t kSelectMode = 60005;
inline constexpr uint32_t kRegistryNotOpened = 60006;
inline constexpr uint32_t kRemoteOnFailed = 60009;
inline constexpr uint32_t kRemoteOffFailed = 60010;
inline constexpr uint32_t kUmmsOnFailed = 60011;
inline constexpr uint32_t kUmmsOffFailed = 60012;
inline constexpr uint32_t kLocalOnFailed = 60013;
inline constexpr uint32_t kLocalOffFailed = 60014;
inline constexpr uint32_t kReadOnlyOnFailed = 60015;
inline constexpr uint32_t kReadOnlyOffFailed = 60016;
inline constexpr uint32_t kSettingsNotSaved = 60017;
inline constexpr uint32_t kHostBlank = 60021;
inline constexpr uint32_t kHostWriteFailed = 60022;
inline constexpr uint32_t kRestrictWriteFailed = 60023;
inline constexpr uint32_t kHostInvalid = 60024;
inline constexpr uint32_t kPortWriteFailed = 60025;
inline constexpr uint32_t kPortNotNumber = 60026;
inline constexpr uint32_t kPortOutOfRange = 60027;
inline constexpr uint32_t kPortReserved = 60028;
inline constexpr uint32_t kLabelBoth = 60029;
inline constexpr uint32_t kLabelOfRemote = 60030;
inline constexpr uint32_t kLabelFromRemote = 60031;
inline constexpr uint32_t kLabelPlain = 60032;
inline constexpr uint32_t kHostIsLocal = 60033;
inline constexpr uint32_t kHostNotFound = 60034;
}  // namespace str

inline constexpr int kDialogId = 100;
const plat::ui::DialogTemplate& ModeDialogTemplate();
std::span<const plat::ui::StringRow> ModeStrings();

}  // namespace modeset
