// CIM failures as management statuses: a CIM status code, any exception
// of the CIM client, and a provider method's return value.
#pragma once
#include <cstdint>

#include "cimclient/Cim.h"

namespace cim {

// CIM status code 0 gives 0, 1 gives 401, 2-17 give 408-423 (code + 406);
// any other code gives 1.
uint32_t MapCimStatusToRmStatus(uint32_t cimCode);

// By the most-derived class of 'e' (the classes derive from Exception alone,
// so the order of the table decides nothing): a CIMException by its code
// as above, AlreadyConnectedException 0, the locator, socket, connect and
// time-out classes 403-407, MalformedObjectNameException 406, every other
// class 401. Writes the CIM debug lines of its table; throws nothing.
uint32_t ConvertCIMExceptionToRMStatus(const kvtcim::Exception& e);

// A provider reports management status N as 40000 + N: 0 gives 0, 40000 and
// above give the value less 40000, 32968 gives 4, anything else 1.
uint32_t MapProviderReturn(uint32_t providerReturn);

}  // namespace cim
