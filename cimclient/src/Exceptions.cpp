#include "cimclient/Exceptions.h"

#include <string>

namespace kvtcim {

Exception::~Exception() = default;
CIMException::~CIMException() = default;
IndexOutOfBoundsException::~IndexOutOfBoundsException() = default;
AlreadyExistsException::~AlreadyExistsException() = default;
InvalidNameException::~InvalidNameException() = default;
InvalidNamespaceNameException::~InvalidNamespaceNameException() = default;
UninitializedObjectException::~UninitializedObjectException() = default;
TypeMismatchException::~TypeMismatchException() = default;
DynamicCastFailedException::~DynamicCastFailedException() = default;
InvalidDateTimeFormatException::~InvalidDateTimeFormatException() = default;
DateTimeOutOfRangeException::~DateTimeOutOfRangeException() = default;
MalformedObjectNameException::~MalformedObjectNameException() = default;
BindFailedException::~BindFailedException() = default;
InvalidLocatorException::~InvalidLocatorException() = default;
CannotCreateSocketException::~CannotCreateSocketException() = default;
CannotConnectException::~CannotConnectException() = default;
AlreadyConnectedException::~AlreadyConnectedException() = default;
NotConnectedException::~NotConnectedException() = default;
ConnectionTimeoutException::~ConnectionTimeoutException() = default;
SSLException::~SSLException() = default;

String cimStatusCodeToString(CIMStatusCode code) {
  static const char* const kTexts[] = {
      "CIM_ERR_SUCCESS: successful",
      "CIM_ERR_FAILED: a general failure not covered by a more specific code",
      "CIM_ERR_ACCESS_DENIED: access to a CIM resource is not available to the client",
      "CIM_ERR_INVALID_NAMESPACE: the target namespace does not exist",
      "CIM_ERR_INVALID_PARAMETER: one or more parameter values were invalid",
      "CIM_ERR_INVALID_CLASS: the specified class does not exist",
      "CIM_ERR_NOT_FOUND: the requested object was not found",
      "CIM_ERR_NOT_SUPPORTED: the requested operation is not supported",
      "CIM_ERR_CLASS_HAS_CHILDREN: the class has subclasses",
      "CIM_ERR_CLASS_HAS_INSTANCES: the class has instances",
      "CIM_ERR_INVALID_SUPERCLASS: the specified superclass does not exist",
      "CIM_ERR_ALREADY_EXISTS: the object already exists",
      "CIM_ERR_NO_SUCH_PROPERTY: the specified property does not exist",
      "CIM_ERR_TYPE_MISMATCH: the value is incompatible with the type",
      "CIM_ERR_QUERY_LANGUAGE_NOT_SUPPORTED: the query language is not supported",
      "CIM_ERR_INVALID_QUERY: the query is not valid",
      "CIM_ERR_METHOD_NOT_AVAILABLE: the extrinsic method could not be executed",
      "CIM_ERR_METHOD_NOT_FOUND: the extrinsic method does not exist",
  };
  unsigned index = static_cast<unsigned>(code);
  if (index < std::size(kTexts)) return String(kTexts[index]);
  return String("unrecognized CIM status code " + std::to_string(index));
}

void throwIndexOutOfBounds(Uint32 index, Uint32 size) {
  throw IndexOutOfBoundsException(String("index " + std::to_string(index) + " of " + std::to_string(size)));
}

}  // namespace kvtcim
