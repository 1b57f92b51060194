#include "mode/Resources.h"

namespace modeset {

namespace {

using plat::ui::ControlTemplate;
using plat::ui::Kind;
using plat::ui::StringRow;

// Positions in dialog units: left, top, width, height. The left column holds
// the modes, the right one the TCP/IP settings; the three hidden markers
// are where the compact form (without TCP/IP) moves its controls.
constexpr ControlTemplate kControls[] = {
    {id::kSelectMode, Kind::Static, u"Select Mode", {7, 7, 400, 10}},
    {id::kModeGroup, Kind::GroupBox, u"Management mode", {7, 20, 236, 165}},
    {id::kStrictlyLocal, Kind::Radio, u"Strictly Local Management", {14, 32, 220, 10}, false, true},
    {id::kSecure, Kind::Radio, u"Secure Management", {14, 62, 220, 10}},
    {id::kLocalPlus, Kind::Radio, u"Local Management Plus (remote access from other hosts)", {14, 92, 220, 10}},
    {id::kFullManagement, Kind::Radio, u"Full Management", {14, 122, 220, 10}},
    {id::kManagementHost, Kind::Radio, u"Management Host (no remote access from other hosts)", {14, 152, 220, 10}},
    {-1, Kind::Static, u"Allows the User's role-based permissions to determine the Management Mode.", {26, 73, 210, 16}, false, true},
    {-1, Kind::Static, u"Only manage the adapters on this host. Management of adapters on this host from other hosts is not allowed.", {26, 43, 210, 16}},
    {-1, Kind::Static, u"Only manage the adapters on this host. Management of adapters on this host from other hosts is allowed.", {26, 103, 210, 16}},
    {-1, Kind::Static, u"Manage the adapters on this host and other hosts that allow it. Management of the adapters on this host from another host is allowed.", {26, 133, 210, 16}},
    {id::kManagementHostText, Kind::Static, u"Manage the adapters on this host and other hosts that allow it. Management of the adapters on this host from another host is not allowed.", {26, 163, 210, 16}},
    {id::kMarkerReadOnly, Kind::Static, u"Static", {16, 179, 8, 8}, true},
    {id::kTcpGroup, Kind::GroupBox, u"TCP/IP Management Mode", {250, 20, 310, 70}},
    {id::kTcpEnable, Kind::CheckBox, u"Enable TCP/IP Management", {258, 32, 290, 10}},
    {id::kPortLabel, Kind::Static, u"Port Number:", {258, 47, 50, 10}},
    {id::kPortEdit, Kind::Edit, u"", {310, 45, 40, 12}},
    {id::kPortWarning, Kind::Static, u"Warning: This port number is used by client and remote hosts.  It must be same on all hosts.", {258, 62, 290, 20}},
    {id::kRegister, Kind::CheckBox, u"Register this host with specific management host", {250, 96, 290, 10}},
    {id::kHostGroup, Kind::GroupBox, u"Management Host Registration", {250, 108, 310, 60}},
    {id::kHostLabel, Kind::Static, u"Mgmt. Host Address:", {258, 122, 70, 10}},
    {id::kHostEdit, Kind::Edit, u"", {330, 120, 220, 12}},
    {id::kExclude, Kind::CheckBox, u"Exclude management of this host from any other host.", {258, 140, 290, 10}},
    {id::kReadOnly, Kind::CheckBox, u"Read-only operation (no active management allowed)", {250, 175, 290, 10}},
    {id::kUserModeChange, Kind::CheckBox, u"Allow users to change management mode in ", {250, 190, 290, 10}, true},
    {id::kOk, Kind::PushButton, u"OK", {505, 225, 50, 14}},
    {id::kMarkerUserModeChange, Kind::Static, u"Static", {16, 199, 8, 8}, true},
    {id::kMarkerOk, Kind::Static, u"Static", {246, 227, 8, 8}, true},
};

constexpr plat::ui::DialogTemplate kTemplate{kDialogId, u"", 568, 246, kControls};

constexpr StringRow kStrings[] = {
    {60000, u"Solvanta\u2122 Manager"},
    {60001, u"Quenta Manager\u2122"},
    {60002, u"Ferrow\u2122 Manager"},
    {60003, u"%s Management Mode"},
    {60005, u"Select the modes you would like to run in %s."},
    {60006, u"Failed to open the system registry. The settings were not saved."},
    {60009, u"Failed to set the capability to manage the adapters on this host from another host.\nThe adapters on this host may not be manageable from other hosts."},
    {60010, u"Failed to disable the capability to manage the adapters on this host from another host.\nThe adapters on this host may be manageable from other hosts."},
    {60011, u"Failed to enable the ability for users to change the management mode from within the application."},
    {60012, u"Failed to disable the ability for users to change the management mode from within the application."},
    {60013, u"Failed to set local management mode for application.\nThe application will be able to manage adapters on other hosts."},
    {60014, u"Failed to set the utility to manage adapters on other hosts.\nThe application will only manage the adapters on this host."},
    {60015, u"Failed to set read-only setting. The application will not run in read-only mode."},
    {60016, u"Failed to turn off read-only setting. The application will continue to run in read-only mode."},
    {60017, u"Unable to save user settings. Default values will be used."},
    {60021, u"Management host address is blank.  It must be specified."},
    {60022, u"Failed to set management host address for this application. This host will not register with the managment host."},
    {60023, u"Failed to restrict remote management of this host to management host only. This host will be manageable by all hosts."},
    {60024, u"The management host is not a valid host address."},
    {60025, u"Failed to set the TCP/IP port number. This host will use the default port number (23333)."},
    {60026, u"The TCP/IP port number is not a number. Please enter a valid number."},
    {60027, u"The TCP/IP port number is invalid. You must specify a value\nbetween 1024 and 65535."},
    {60028, u"The TCP/IP port number is in the range of IANA reserved ports.\nYou should enter a port number above 49150.\nAre you sure you want to use this port number?"},
    {60029, u"Enable TCP/IP  Management (of/from remote hosts)"},
    {60030, u"Enable TCP/IP  Management  (of remote hosts - cannot be disabled)"},
    {60031, u"Enable TCP/IP  Management (from remote hosts)"},
    {60032, u"Enable TCP/IP Management"},
    {60033, u"The local host cannot be specified as the management host."},
    {60034, u"The management host cannot be found on the nextwork.\n\nDo you want to configure this host anyway?"},
};

}  // namespace

const plat::ui::DialogTemplate& ModeDialogTemplate() { return kTemplate; }
std::span<const plat::ui::StringRow> ModeStrings() { return kStrings; }

}  // namespace modeset
