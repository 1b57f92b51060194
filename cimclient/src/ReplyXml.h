// CIM-XML replies: a safe parse of the reply body (no network, no DTD
// loading, no entity declarations, bounded depth) into a compact tree of
// its elements, and the readers of what each operation answers. An <ERROR>
// in the reply is thrown as a CIMException with its code; anything
// unreadable as CIM_ERR_FAILED.
#pragma once
#include <memory>
#include <string>

#include "cimclient/Instance.h"

namespace kvtcim {

// An element of a parsed reply (ReplyXml.cpp).
struct XmlElement;

class ReplyXml {
 public:
  ReplyXml(const std::string& body, uint32_t depthLimit);
  ~ReplyXml();
  ReplyXml(const ReplyXml&) = delete;
  ReplyXml& operator=(const ReplyXml&) = delete;

  // The IRETURNVALUE of the reply to intrinsic 'method' (null when the
  // reply carries none), after the check for an ERROR.
  const XmlElement* returnValue(const char* method);
  // The METHODRESPONSE of the reply to extrinsic 'method'.
  const XmlElement* methodResponse(const std::string& method);

  struct Tree;

 private:
  const XmlElement* response(const char* tag, const std::string& method);
  const XmlElement* root() const;
  std::unique_ptr<Tree> tree_;
};

Array<CIMInstance> readNamedInstances(const XmlElement* returnValue);
Array<CIMObjectPath> readInstanceNames(const XmlElement* returnValue);
CIMInstance readInstance(const XmlElement* returnValue);
Array<CIMObject> readObjectsWithPath(const XmlElement* returnValue);
CIMObjectPath readInstanceName(const XmlElement* returnValue);
// The return value, and the out-parameters in the order the server sent them.
CIMValue readMethodResult(const XmlElement* methodResponse, Array<CIMParamValue>& outParameters);

}  // namespace kvtcim
