// Object paths: the name of a CIM instance (or class), with its key
// bindings in the order they were given, and date-time values.
#pragma once
#include "cimclient/Types.h"

namespace kvtcim {

class CIMValue;

// A CIM datetime in its 25-character form (yyyymmddhhmmss.mmmmmmsutc or the
// interval form ddddddddhhmmss.mmmmmm:000). InvalidDateTimeFormatException
// for any other text.
class KVTCIM_API CIMDateTime {
 public:
  CIMDateTime();  // the zero interval
  explicit CIMDateTime(const String& text);
  String toString() const { return text_; }
  bool isInterval() const;
  friend bool operator==(const CIMDateTime& a, const CIMDateTime& b) { return a.text_ == b.text_; }

 private:
  String text_;
};

class KVTCIM_API CIMKeyBinding {
 public:
  enum Type { BOOLEAN, STRING, NUMERIC, REFERENCE };
  CIMKeyBinding() = default;
  CIMKeyBinding(const CIMName& name, const String& value, Type type);
  // From a typed value: its text form and the kind of its type.
  CIMKeyBinding(const CIMName& name, const CIMValue& value);
  const CIMName& getName() const { return name_; }
  const String& getValue() const { return value_; }
  Type getType() const { return type_; }
  void setValue(const String& value) { value_ = value; }
  // Names without regard to case; values as texts (numbers by value).
  friend bool operator==(const CIMKeyBinding& a, const CIMKeyBinding& b);

 private:
  CIMName name_;
  String value_;
  Type type_ = STRING;
};

class KVTCIM_API CIMObjectPath {
 public:
  CIMObjectPath() = default;
  // Parses the text form; MalformedObjectNameException when it is not one.
  CIMObjectPath(const String& text);
  CIMObjectPath(const char* text) : CIMObjectPath(String(text)) {}
  CIMObjectPath(const String& host, const CIMNamespaceName& nameSpace, const CIMName& className,
                const Array<CIMKeyBinding>& keyBindings = Array<CIMKeyBinding>());

  void set(const String& text);
  const String& getHost() const { return host_; }
  void setHost(const String& host) { host_ = host; }
  const CIMNamespaceName& getNameSpace() const { return nameSpace_; }
  void setNameSpace(const CIMNamespaceName& nameSpace) { nameSpace_ = nameSpace; }
  const CIMName& getClassName() const { return className_; }
  void setClassName(const CIMName& className) { className_ = className; }
  const Array<CIMKeyBinding>& getKeyBindings() const { return keyBindings_; }
  void setKeyBindings(const Array<CIMKeyBinding>& keyBindings) { keyBindings_ = keyBindings; }
  void setKeyBindings(Array<CIMKeyBinding>&& keyBindings) { keyBindings_ = std::move(keyBindings); }
  void clear();

  // [//host/][namespace:]Class[.Key="v",...]: the bindings in their order
  // with InstanceID last; strings and references quoted with '\' escapes,
  // numbers and booleans bare.
  String toString() const;
  // Same class, host, namespace and bindings (names and class without
  // regard to case; binding order does not count).
  bool identical(const CIMObjectPath& other) const;
  friend bool operator==(const CIMObjectPath& a, const CIMObjectPath& b) { return a.identical(b); }

 private:
  String host_;
  CIMNamespaceName nameSpace_;
  CIMName className_;
  Array<CIMKeyBinding> keyBindings_;
};

}  // namespace kvtcim
