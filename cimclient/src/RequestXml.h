// CIM-XML requests (DSP0201, DSP0200): the message a client sends for one
// intrinsic or extrinsic method call.
#pragma once
#include <string>

#include "cimclient/Instance.h"

namespace kvtcim {

class RequestXml {
 public:
  // An intrinsic call ("EnumerateInstances", ...) in a namespace.
  RequestXml(const std::string& method, const CIMNamespaceName& nameSpace);
  // An extrinsic call on an instance (a path with keys) or a class.
  RequestXml(const CIMNamespaceName& nameSpace, const CIMObjectPath& target, const std::string& method);

  RequestXml& className(const char* param, const CIMName& name);
  RequestXml& boolean(const char* param, bool value);
  RequestXml& text(const char* param, const String& value);
  RequestXml& instanceName(const char* param, const CIMObjectPath& path);
  RequestXml& instance(const char* param, const CIMInstance& instance);
  // A ModifiedInstance: the instance with its name.
  RequestXml& namedInstance(const char* param, const CIMInstance& instance);
  RequestXml& propertyList(const CIMPropertyList& list);
  RequestXml& paramValue(const CIMParamValue& param);

  // The whole document.
  std::string finish();

 private:
  std::string xml_;
  std::string close_;
};

// Percent-encoding for the CIMObject header.
std::string percentEncode(const std::string& text);

}  // namespace kvtcim
