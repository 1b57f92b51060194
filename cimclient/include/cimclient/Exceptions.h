// The exception classes of the CIM client. Every class derives directly from
// Exception and from nothing else, so a caller that must tell them apart
// dispatches on the most-derived class of the object it caught.
#pragma once
#include "cimclient/Types.h"

namespace kvtcim {

// CIM status codes (DSP0200); a server may send other numbers, which a
// CIMException carries unchanged (the fixed type holds any of them).
enum CIMStatusCode : Uint32 {
  CIM_ERR_SUCCESS = 0,
  CIM_ERR_FAILED = 1,
  CIM_ERR_ACCESS_DENIED = 2,
  CIM_ERR_INVALID_NAMESPACE = 3,
  CIM_ERR_INVALID_PARAMETER = 4,
  CIM_ERR_INVALID_CLASS = 5,
  CIM_ERR_NOT_FOUND = 6,
  CIM_ERR_NOT_SUPPORTED = 7,
  CIM_ERR_CLASS_HAS_CHILDREN = 8,
  CIM_ERR_CLASS_HAS_INSTANCES = 9,
  CIM_ERR_INVALID_SUPERCLASS = 10,
  CIM_ERR_ALREADY_EXISTS = 11,
  CIM_ERR_NO_SUCH_PROPERTY = 12,
  CIM_ERR_TYPE_MISMATCH = 13,
  CIM_ERR_QUERY_LANGUAGE_NOT_SUPPORTED = 14,
  CIM_ERR_INVALID_QUERY = 15,
  CIM_ERR_METHOD_NOT_AVAILABLE = 16,
  CIM_ERR_METHOD_NOT_FOUND = 17,
};

// A short text for a status code; codes past 17 get one fallback text.
KVTCIM_API String cimStatusCodeToString(CIMStatusCode code);

class KVTCIM_API Exception {
 public:
  explicit Exception(const String& message = String()) : message_(message) {}
  virtual ~Exception();
  const String& getMessage() const { return message_; }

 private:
  String message_;
};

class KVTCIM_API CIMException : public Exception {
 public:
  explicit CIMException(CIMStatusCode code = CIM_ERR_SUCCESS, const String& message = String())
      : Exception(message), code_(code) {}
  ~CIMException() override;
  CIMStatusCode getCode() const { return code_; }

 private:
  CIMStatusCode code_;
};

#define KVTCIM_EXCEPTION(name)                                                 \
  class KVTCIM_API name : public Exception {                                   \
   public:                                                                     \
    explicit name(const String& message = String()) : Exception(message) {}    \
    ~name() override;                                                          \
  }

// Values and objects.
KVTCIM_EXCEPTION(IndexOutOfBoundsException);
KVTCIM_EXCEPTION(AlreadyExistsException);
KVTCIM_EXCEPTION(InvalidNameException);
KVTCIM_EXCEPTION(InvalidNamespaceNameException);
KVTCIM_EXCEPTION(UninitializedObjectException);
KVTCIM_EXCEPTION(TypeMismatchException);
KVTCIM_EXCEPTION(DynamicCastFailedException);
KVTCIM_EXCEPTION(InvalidDateTimeFormatException);
KVTCIM_EXCEPTION(DateTimeOutOfRangeException);
KVTCIM_EXCEPTION(MalformedObjectNameException);
// Connections.
KVTCIM_EXCEPTION(BindFailedException);
KVTCIM_EXCEPTION(InvalidLocatorException);
KVTCIM_EXCEPTION(CannotCreateSocketException);
KVTCIM_EXCEPTION(CannotConnectException);
KVTCIM_EXCEPTION(AlreadyConnectedException);
KVTCIM_EXCEPTION(NotConnectedException);
KVTCIM_EXCEPTION(ConnectionTimeoutException);
KVTCIM_EXCEPTION(SSLException);

#undef KVTCIM_EXCEPTION

}  // namespace kvtcim
