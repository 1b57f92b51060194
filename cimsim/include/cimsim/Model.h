// What a CIM server stand-in holds for one host: namespaces, a class
// hierarchy, instances in fixture order, and scripted provider methods.
// Values are kept as CIM-XML texts with their CIM type: the stand-in never
// shares value code with the client it answers.
//
// Fixture file (JSON, one host):
//   {"host": "fc-host", "namespace": "root/korvat",          provider namespace
//    "namespaces": ["root/korvat", "root/cimv2"],
//    "users": [{"user": "ridu", "password": "..."}],         Basic authentication
//    "classes": [{"name": "REDIVU_FCPort", "superclass": "CIM_FCPort",
//                 "keys": ["DeviceID"], "association": false,
//                 "properties": {"Speed": "uint64"},        declared types
//                 "methods": {"Reset": {"returnType": "uint32", "return": 0,
//                             "in": [["Target", "reference"]],
//                             "out": {"Job": {"reference": "#job"}},
//                             "echo": false,                 out = the in-parameters
//                             "effects": [{"set": "param:Target", "property": "P", "value": {"uint16": 2},
//                                          "if": {"EnableState": true}},
//                                         {"create": {instance}},
//                                         {"delete": {"class": "C", "property": "InstanceID",
//                                                     "holds": ["param:InitiatorWWPN", "KVT:"]}}],
//                             "outBy": {"param": "Type",                 the answer by an in-parameter's
//                                       "cases": {"9": {"return": 1,     value (the default: "return",
//                                                       "out": {...}}}}}}}],   "out")
//                             "answers": [{"return": 40405}, {"effects": [...]}],
//                                       successive calls: the n-th call takes the n-th answer (the last
//                                       repeats): its return value, out-parameters or effects
//                                       in place of the defaults (an outBy case still picks after it)
//                 "strict": true,      a modify or create naming an undeclared property: error 4
//                 "modifyRange": {"property": "Value", "key": "InstanceID", "this": "Current",
//                                 "low": "Minimum", "high": "Maximum", "error": 4}}],
//                                      a modify of the instance whose key holds "this" refused
//                                      with that CIM error, nothing changed, when the property's
//                                      new number lies outside the values of the instances whose
//                                      key holds "low" and "high" in its place
// Long and late answers, files, counted texts (ms on the platform clock):
//   "runMs": 5000                      the method answers this much later
//   "needsFile": {"param": "URI", "return": 1}   the parameter must name a held
//                                      file (/tmp/<name>), else this return, no effects
//   an effect's "afterMs": 2000        a set applies that much later, by itself
//   an effect's "valueFrom": "param:NewWWPN"   a set takes that in-parameter's text (in
//                                      the type the property has); "#id/Property": that
//                                      property of the instance of that id
//   an effect's "ifSelf": {"Name": "NIC LED(Beacon)Test"}   applies only when the invoked
//                                      instance has those property texts (without case)
//   {"set": {"class": "C", "match": {"paramname": "param:strParam",
//            "DeviceID": "param:Target/DeviceID"}}, "property": "current",
//    "valueFrom": "param:strValue", "unmatched": 40208,
//    "range": {"low": "lowRange", "high": "highRange", "outside": 40156}}
//                                      the instance the in-parameters name; the call
//                                      refused when there is none or the value is outside
//   "{call}" in a text of an effect, a created instance or an out-parameter:
//                                      the host's count of method calls (1, 2, ...)
//   {"append": "#id", "property": "Files", "value": "x-{call}",
//    "cap": {"instance": "#other", "property": "RetentionCount"}}
//                                      adds an element, the oldest dropped past the cap
//   an out-parameter {"from": "#id", "property": "Files"}: that property's value
//    "instances": [{"id": "port0", "class": "REDIVU_FCPort", "namespace": "root/korvat",
//                   "properties": {"DeviceID": "1000001F2B000000",
//                                  "Speed": {"uint64": 8000000000},
//                                  "Names": {"string[]": ["a", "b"]},
//                                  "Port": {"reference": "#port0"},   an instance id
//                                  "Gone": {"uint32": null}}}],       null
//    "faults": [Fault, ...]}                                (Server.h)
// A plain JSON text is a string, true/false a boolean, a plain number a
// uint32 (sint32 when negative).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace cimsim {

struct Path;

struct Key {
  std::string name;
  std::string kind = "string";  // string, numeric, boolean, reference
  std::string value;            // text of a string, number or boolean
  std::vector<Path> ref;        // the path of a reference key
};

struct Path {
  std::string ns;  // empty: the namespace of the request
  std::string className;
  std::vector<Key> keys;
  // Class.Key="v",Key2=3 (namespace first when set).
  std::string text() const;
  // Same class (any case) and the same keys by name (any case) and value.
  bool sameAs(const Path& other) const;
};

// Parses the text form above (a namespace, if any, ends at the first ':'
// ahead of the '.'). Throws std::runtime_error when it is none.
Path parsePath(const std::string& text);

struct Value {
  std::string type = "string";  // a CIM-XML type name
  bool array = false;
  bool null = true;
  std::vector<std::string> items;  // texts of the elements (one for a scalar)
  std::vector<Path> refs;          // reference values
};

struct Property {
  std::string name;
  Value value;
};

struct Instance {
  std::string id;  // the fixture's name for it, if any
  std::string ns;
  std::string className;
  std::vector<Property> properties;
  Property* find(const std::string& name);
  const Property* find(const std::string& name) const;
};

struct Effect {
  std::string target;  // "param:<name>", an instance id "#id" (the last made) or "self"
  std::string property;
  Value value;
  // "valueFrom": "param:<name>": the set takes that in-parameter's text;
  // "#<id>/<property>": that property's text of the instance of that id.
  std::string valueFromParam;
  std::string valueFromInstance, valueFromProperty;
  // "ifSelf": {"<property>": "<text>"}: applies only when the invoked
  // instance's properties hold those texts (without regard to case).
  std::vector<std::pair<std::string, std::string>> whenSelf;
  std::optional<nlohmann::json> create;  // an instance to add
  // Instances to remove: those of "class" (or a subclass) whose "property"
  // text holds every text of "holds" ("param:<name>": that in-parameter's
  // value; case-sensitive).
  std::optional<nlohmann::json> remove;
  // "if": {"<in-parameter>": <value>}: the effect applies only when the
  // call's parameter of that name has that value (texts compared without
  // regard to case, so true matches TRUE).
  std::vector<std::pair<std::string, std::string>> when;
  // "set": {"class": "<class>", "match": {"<property>": "<text>"}}: the
  // set's instance is the first of that class (or a subclass) whose
  // properties hold those texts (without regard to case); a text
  // "param:<name>" is that in-parameter's, "param:<name>/<property>" that
  // property of the instance the in-parameter references.
  std::string matchClass;
  std::vector<std::pair<std::string, std::string>> match;
  // With a match, as a provider refuses a setting: "unmatched": <return>
  // when no instance matches; "range": {"low": "<property>", "high":
  // "<property>", "outside": <return>} when the value is no number within
  // the instance's two properties. A refused call applies no effect.
  std::optional<std::string> unmatchedReturn;
  std::string rangeLow, rangeHigh;
  std::optional<std::string> outsideReturn;
  // A set that applies this much later (platform clock).
  uint32_t afterMs = 0;
  // "append": 'value' added to the array 'property' of 'target', the oldest
  // elements dropped while more than the cap instance's property counts.
  bool append = false;
  std::string capInstance, capProperty;
};

struct MethodScript {
  std::string name;  // as the fixture writes it
  std::string returnType = "uint32";
  std::string returnValue = "0";
  std::vector<std::pair<std::string, std::string>> in;  // declared parameters: name, type ("uint8[]" for arrays)
  std::vector<std::pair<std::string, nlohmann::json>> out;  // values read when the method runs (after its effects)
  bool echo = false;
  std::vector<Effect> effects;
  // The answer chosen by the text of one in-parameter: a case gives the
  // return value, the out-parameters or both in place of the defaults.
  struct Case {
    std::optional<std::string> returnValue;
    std::optional<std::vector<std::pair<std::string, nlohmann::json>>> out;
    std::optional<std::vector<Effect>> effects;  // an answer's only
  };
  std::string outByParam;
  std::map<std::string, Case> outBy;
  // The answers of successive calls, the last repeating (none: the
  // defaults every time).
  std::vector<Case> answers;
  uint32_t runMs = 0;
  std::string needsFileParam;
  std::string needsFileReturn;
};

struct ClassDecl {
  std::string name;
  std::string superclass;
  std::vector<std::string> keys;
  bool association = false;
  std::vector<std::pair<std::string, std::string>> properties;  // name, type ("string[]" for arrays)
  std::map<std::string, MethodScript> methods;                  // by lower-case name
  bool strict = false;
  // A setting whose bounds are kept by instances of its own kind: a modify
  // of the instance whose 'key' property holds 'self' is refused with CIM
  // error 'error' when the new 'property' is no number within the values
  // of the instances whose key holds 'low' and 'high' in that place.
  struct ModifyRange {
    std::string property, key, self, low, high;
    uint32_t error = 4;
  };
  std::optional<ModifyRange> modifyRange;
};

// Lower-case ASCII, for names compared without regard to case.
std::string lowerName(const std::string& name);

class Store {
 public:
  // Throws std::runtime_error with a readable reason for a bad fixture.
  static Store fromJson(const nlohmann::json& fixture);

  std::string host;
  std::string providerNamespace = "root/korvat";
  std::vector<std::string> namespaces;
  std::vector<std::pair<std::string, std::string>> users;  // user, password
  std::vector<ClassDecl> classes;
  std::vector<Instance> instances;
  nlohmann::json faults = nlohmann::json::array();

  bool hasNamespace(const std::string& ns) const;
  const ClassDecl* findClass(const std::string& name) const;
  // 'name' is 'ancestor' or one of its subclasses (names without case).
  bool isA(const std::string& name, const std::string& ancestor) const;
  // Keys of a class, its superclasses' first.
  std::vector<std::string> keysOf(const std::string& className) const;
  // The method as the class or its nearest superclass scripts it.
  const MethodScript* findMethod(const std::string& className, const std::string& method) const;
  // Declared and seen properties of a class and its superclasses, each
  // with its type and the class that brings it.
  struct PropertyDecl {
    std::string name, type, origin;
  };
  std::vector<PropertyDecl> propertiesOf(const std::string& className) const;

  Path pathOf(const Instance& instance) const;
  Instance* findInstance(const std::string& ns, const Path& path);
  const Instance* instanceById(const std::string& id) const;
  // The instance with that id added last (a job a call just created).
  Instance* lastInstanceById(const std::string& id);
  // A modify or create of the class may name only declared properties.
  bool isStrict(const std::string& className) const;
  // The range check of a modify of the class or its nearest superclass.
  const ClassDecl::ModifyRange* modifyRangeOf(const std::string& className) const;
  bool declares(const std::string& className, const std::string& property) const;
  // An instance from its fixture JSON (references by "#id" resolved).
  Instance instanceFromJson(const nlohmann::json& j, const std::string& defaultNs) const;
  Value valueFromJson(const nlohmann::json& j) const;
};

nlohmann::json valueToJson(const Value& v);

}  // namespace cimsim
