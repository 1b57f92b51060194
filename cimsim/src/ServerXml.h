// The stand-in's own CIM-XML: it reads requests and writes replies with
// code of its own, apart from the client library's writer and reader, so
// each side is checked against the other (and against a client no one here
// wrote).
#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cimsim/Model.h"

namespace cimsim {

struct RequestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct CimRequest {
  std::string messageId = "1";
  bool intrinsic = true;
  std::string method;
  std::string ns;
  std::string className;             // ClassName, or the class of ObjectName/InstanceName/the target
  std::optional<Path> instanceName;  // InstanceName, an instance ObjectName, an instance target
  std::optional<Instance> instance;  // NewInstance, ModifiedInstance
  std::vector<std::pair<std::string, std::string>> texts;  // other simple parameters, as sent
  std::vector<Property> params;      // in-parameters of an extrinsic call, in order
  std::string text(const std::string& name) const;  // "" when absent
};

// Throws RequestError for anything that is not a CIM-XML request.
CimRequest parseRequest(const std::string& body);

// Reply documents.
std::string replyDocument(const CimRequest& req, const std::string& content);
std::string errorContent(uint32_t code, const std::string& description);
std::string instanceXml(const Store& store, const Instance& instance);
std::string instanceNameXml(const Path& path);
std::string namedInstanceXml(const Store& store, const Instance& instance);
std::string objectWithPathXml(const Store& store, const std::string& host, const Instance& instance);
std::string classXml(const Store& store, const ClassDecl& decl);
std::string valueXml(const Value& value);
std::string xmlEscape(const std::string& text);

}  // namespace cimsim
