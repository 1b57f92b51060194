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

const ClassRow kClassRows[] = {
    {typeid(kvtcim::IndexOutOfBoundsException), "IndexOutOfBoundsException Exception", kStatusCimUnknownException},
    {typeid(kvtcim::AlreadyExistsException), "AlreadyExistsException Exception", kStatusCimUnknownException},
    {typeid(kvtcim::InvalidNameException), "InvalidNameException Exception", kStatusCimUnknownException},
    {typeid(kvtcim::InvalidNamespaceNameException), "InvalidNamespaceNameException Exception",
      kStatusCimUnknownException},
    {typeid(kvtcim::UninitializedObjectException), "UninitializedObjectException Exception",
      kStatusCimUnknownException},
    {typeid(kvtcim::TypeMismatchException), "TypeMismatchException Exception", kStatusCimUnknownException},
    {typeid(kvtcim::DynamicCastFailedException), "DynamicCastFailedException Exception", kStatusCimUnknownException},
    {typeid(kvtcim::InvalidDateTimeFormatException), "InvalidDateTimeFormatException Exception",
      kStatusCimUnknownException},
    {typeid(kvtcim::DateTimeOutOfRangeException), "DateTimeOutOfRangeException Exception", kStatusCimUnknownException},
    {typeid(kvtcim::MalformedObjectNameException), "MalformedObjectNameException Exception",
      kStatusCimConnectionFailed},
    {typeid(kvtcim::BindFailedException), "BindFailedException Exception", kStatusCimUnknownException},
    {typeid(kvtcim::InvalidLocatorException), "InvalidLocatorException Exception", kStatusCimBadAddress},
    {typeid(kvtcim::CannotCreateSocketException), "CannotCreateSocketException Exception", kStatusCimNoSocket},
    {typeid(kvtcim::CannotConnectException), "CannotConnectException Exception", kStatusCimCannotConnect},
    {typeid(kvtcim::AlreadyConnectedException), "AlreadyConnectedException Exception", kStatusOk},
    {typeid(kvtcim::NotConnectedException), "NotConnectedException Exception", kStatusCimUnknownException},
    {typeid(kvtcim::ConnectionTimeoutException), "ConnectionTimeoutException Exception", kStatusCimConnectionTimeout},
    {typeid(kvtcim::SSLException), "SSLException Exception", kStatusCimUnknownException},
};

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
