// Address texts: "a.b.c.d", or IPv6 groups with the first run of zero
// groups written "::". The output holds at least 40 characters. Apart from
// the address table: they reach no host, and the local-only library has
// them too.
#pragma once
#include "remote/address/HostAddr.h"

char* IPAddrToStringA(const RM_HostAddrV2* record, char* text);
char16_t* IPAddrToStringW(const RM_HostAddrV2* record, char16_t* text);
