#include "cim/CimFailure.h"

#include <typeindex>
#include <typeinfo>

#include "cim/CimTrace.h"
#include "mgmtcore/rm_api.h"  // the status names

namespace cim {

namespace {

constexpr const char* kPlace = "ConvertCIMExceptionToRMStatus";

struct ClassRow {
  std::type_index type;
  const char* line;
  uint32_t status;
};

#define KVT_CIM_CLASS_ROW(name, status) {typeid(kvtcim::name), #name " Exception", status}

const ClassRow kClassRows[] = {
    KVT_CIM_CLASS_ROW(IndexOutOfBoundsException, kStatusCimUnknownException),
    KVT_CIM_CLASS_ROW(AlreadyExistsException, kStatusCimUnknownException),
    KVT_CIM_CLASS_ROW(InvalidNameException, kStatusCimUnknownException),
    KVT_CIM_CLASS_ROW(InvalidNamespaceNameException, kStatusCimUnknownException),
    KVT_CIM_CLASS_ROW(UninitializedObjectException, kStatusCimUnknownException),
    KVT_CIM_CLASS_ROW(TypeMismatchException, kStatusCimUnknownException),
    KVT_CIM_CLASS_ROW(DynamicCastFailedException, kStatusCimUnknownException),
    KVT_CIM_CLASS_ROW(InvalidDateTimeFormatException, kStatusCimUnknownException),
    KVT_CIM_CLASS_ROW(DateTimeOutOfRangeException, kStatusCimUnknownException),
    KVT_CIM_CLASS_ROW(MalformedObjectNameException, kStatusCimConnectionFailed),
    KVT_CIM_CLASS_ROW(BindFailedException, kStatusCimUnknownException),
    KVT_CIM_CLASS_ROW(InvalidLocatorException, kStatusCimBadAddress),
    KVT_CIM_CLASS_ROW(CannotCreateSocketException, kStatusCimNoSocket),
    KVT_CIM_CLASS_ROW(CannotConnectException, kStatusCimCannotConnect),
    KVT_CIM_CLASS_ROW(AlreadyConnectedException, kStatusOk),
    KVT_CIM_CLASS_ROW(NotConnectedException, kStatusCimUnknownException),
    KVT_CIM_CLASS_ROW(ConnectionTimeoutException, kStatusCimConnectionTimeout),
    KVT_CIM_CLASS_ROW(SSLException, kStatusCimUnknownException),
};

#undef KVT_CIM_CLASS_ROW

}  // namespace

uint32_t MapCimStatusToRmStatus(uint32_t cimCode) {
  if (cimCode == kvtcim::CIM_ERR_SUCCESS) return kStatusOk;
  if (cimCode == kvtcim::CIM_ERR_FAILED) return kStatusCimUnknownException;
  if (cimCode >= kvtcim::CIM_ERR_ACCESS_DENIED && cimCode <= kvtcim::CIM_ERR_METHOD_NOT_FOUND) return cimCode + 406;
  return kStatusError;
}

uint32_t ConvertCIMExceptionToRMStatus(const kvtcim::Exception& e) {
  try {
    CimDebugTracef(kPlace, __LINE__, "CIMClient Exception : %s", e.getMessage().getCString().c_str());
    const std::type_index type(typeid(e));
    if (type == std::type_index(typeid(kvtcim::CIMException))) {
      CimDebugTrace(kPlace, __LINE__, "CIMException");
      return MapCimStatusToRmStatus(static_cast<uint32_t>(static_cast<const kvtcim::CIMException&>(e).getCode()));
    }
    for (const ClassRow& row : kClassRows) {
      if (row.type != type) continue;
      CimDebugTrace(kPlace, __LINE__, row.line);
      return row.status;
    }
    CimDebugTrace(kPlace, __LINE__, "Unknown Exception");
  } catch (...) {
    // Tracing only: the mapping itself cannot fail.
  }
  return kStatusCimUnknownException;
}

uint32_t MapProviderReturn(uint32_t providerReturn) {
  if (providerReturn == 0) return kStatusOk;
  if (providerReturn >= 40000) return providerReturn - 40000;
  if (providerReturn == 32968) return kStatusInvalidArgument;
  return kStatusError;
}

}  // namespace cim
