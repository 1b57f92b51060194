// CIM-XML replies: a safe parse of the reply body (no network, no DTD
// loading, no entity declarations, bounded depth) and the readers of what
// each operation answers. An <ERROR> in the reply is thrown as a
// CIMException with its code; anything unreadable as CIM_ERR_FAILED.
#pragma once
#include <memory>
#include <string>

#include "cimclient/Instance.h"

struct _xmlDoc;
struct _xmlNode;

namespace kvtcim {

class ReplyXml {
 public:
  ReplyXml(const std::string& body, uint32_t depthLimit);
  ~ReplyXml();
  ReplyXml(const ReplyXml&) = delete;
  ReplyXml& operator=(const ReplyXml&) = delete;

  // The IRETURNVALUE of the reply to intrinsic 'method' (null when the
  // reply carries none), after the check for an ERROR.
  _xmlNode* returnValue(const char* method);
  // The METHODRESPONSE of the reply to extrinsic 'method'.
  _xmlNode* methodResponse(const std::string& method);

 private:
  _xmlNode* response(const char* tag, const std::string& method);
  _xmlDoc* doc_ = nullptr;
};

Array<CIMInstance> readNamedInstances(_xmlNode* returnValue);
Array<CIMObjectPath> readInstanceNames(_xmlNode* returnValue);
CIMInstance readInstance(_xmlNode* returnValue);
Array<CIMObject> readObjectsWithPath(_xmlNode* returnValue);
CIMObjectPath readInstanceName(_xmlNode* returnValue);
// The return value, and the out-parameters in the order the server sent them.
CIMValue readMethodResult(_xmlNode* methodResponse, Array<CIMParamValue>& outParameters);

}  // namespace kvtcim
