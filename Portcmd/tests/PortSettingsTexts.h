// What the port settings commands print, shared by their unit and lab tests.
#pragma once
#include <string>

namespace portsettings_texts {

inline const std::string kSpeedUsage =
    "SetPortSpeed <WWPN> <LinkSpeed>\n  WWPN       : World Wide Port Name of FC port\n"
    "  LinkSpeed  : Numeric value representing a supported link speed (use\n"
    "               PortAttributes command to get accurate list of supported\n"
    "               speed values). Specify a value of 0 to configure Auto\n"
    "               Detect mode.\nNote: Requires a port RESET to activate the new setting\n\n";
inline const std::string kEnableUsage =
    "SetPortEnabled <MAC | WWPN> <PortEnable>\n  MAC        : MAC Address of CNA port\n"
    "  WWPN       : World Wide Port Name of FC/FCoE port\n"
    "  PortEnable : \"0\" for Disable or \"1\" for Enable. Ensure that all I/O on the\n"
    "               port is stopped before disabling the port.\nNote: May require RESET to activate the new setting\n\n";
inline const std::string kPfcThrottleUsage =
    "\nSetPfcThrottle <WWPN> <0|1>\n  WWPN : World Wide Port Name of FCoE Port\n  0    : disable PFC throttle\n"
    "  1    : enable PFC throttle\n\n";
inline const std::string kSpeedChanged =
    "\nLink Speed configuration successfully changed. A port reset\nis required to activate the new configuration.\n";

}  // namespace portsettings_texts
