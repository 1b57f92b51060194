// Properties, instances, the objects associator queries answer, method
// parameters and property lists.
//
// Instances and properties are values: a copy is independent of the
// original (clone() is the same copy, named for readers who expect it).
// Copies share their data until one of them is changed, which then takes
// its own (so copying a reply's instances, or a property out of one, costs
// no allocation). A default-constructed property or instance is
// uninitialized: its accessors raise UninitializedObjectException.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "cimclient/Value.h"

namespace kvtcim {

// The hash an instance's table of names files a name under: the length and
// up to four units at each end, with bit 5 set in each (so names equal
// without letter case hash alike; the few other units it folds together
// only share a probe chain). In the header so that a PropertyKey's hash is
// worked out by the compiler with the same function.
template <class Unit>
constexpr uint32_t foldedNameHash(const Unit* text, size_t size) {
  auto unit = [&](size_t i) { return uint64_t{static_cast<char16_t>(text[i])} | 0x20u; };
  uint64_t h = size;
  const size_t head = size < 4 ? size : 4;
  for (size_t i = 0; i < head; ++i) h = h * 131 + unit(i);
  for (size_t i = size > head + 4 ? size - 4 : head; i < size; ++i) h = h * 131 + unit(i);
  h *= 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(h >> 32);
}

// A property name written in the program, as a UTF-16 literal
// (u"MaxSupportedPG"): the compiler works out its length and hash, so a
// lookup by it neither measures nor hashes the name, and its units are
// compared with the names' as they are. It finds what the same name as
// text finds (any case).
class PropertyKey {
 public:
  template <size_t N>
  consteval PropertyKey(const char16_t (&name)[N]) : units_(name), size_(N - 1), hash_(foldedNameHash(name, N - 1)) {
    for (size_t i = 0; i + 1 < N; ++i)
      if (name[i] == u'\0') throw "a property key holds no NUL";
  }
  const char16_t* units() const { return units_; }
  size_t size() const { return size_; }
  uint32_t hash() const { return hash_; }

 private:
  const char16_t* units_;
  size_t size_;
  uint32_t hash_;
};

class KVTCIM_API CIMProperty {
 public:
  CIMProperty();
  CIMProperty(const CIMName& name, const CIMValue& value, Uint32 arraySize = 0,
              const CIMName& referenceClassName = CIMName(), const CIMName& classOrigin = CIMName(),
              Boolean propagated = false);
  CIMProperty(const CIMName& name, CIMValue&& value, Uint32 arraySize = 0,
              const CIMName& referenceClassName = CIMName(), const CIMName& classOrigin = CIMName(),
              Boolean propagated = false);
  CIMProperty(CIMName&& name, CIMValue&& value, Uint32 arraySize = 0, CIMName&& referenceClassName = CIMName(),
              CIMName&& classOrigin = CIMName(), Boolean propagated = false);

  bool isUninitialized() const { return !rep_; }
  const CIMName& getName() const;
  void setName(const CIMName& name);
  const CIMValue& getValue() const;
  void setValue(const CIMValue& value);
  CIMType getType() const { return getValue().getType(); }
  Boolean isArray() const { return getValue().isArray(); }
  Uint32 getArraySize() const;
  const CIMName& getReferenceClassName() const;
  const CIMName& getClassOrigin() const;
  Boolean getPropagated() const;
  CIMProperty clone() const { return *this; }

  CIMProperty(const CIMProperty& other);
  CIMProperty& operator=(const CIMProperty& other);
  CIMProperty(CIMProperty&& other) noexcept;
  CIMProperty& operator=(CIMProperty&& other) noexcept;
  ~CIMProperty();

 private:
  friend class CIMInstance;  // reads its properties' names in place
  struct Rep;
  const Rep& rep() const;
  Rep& rep();  // its own data first when shared
  Rep* rep_ = nullptr;
};

class CIMObject;

class KVTCIM_API CIMInstance {
 public:
  CIMInstance();
  explicit CIMInstance(const CIMName& className);
  explicit CIMInstance(CIMName&& className);
  // The instance an object holds; DynamicCastFailedException for an
  // uninitialized object.
  explicit CIMInstance(const CIMObject& object);

  bool isUninitialized() const { return !rep_; }
  const CIMName& getClassName() const;
  // The path the instance came with (or was given); class name only when
  // it has none.
  const CIMObjectPath& getPath() const;
  void setPath(const CIMObjectPath& path);
  void setPath(CIMObjectPath&& path);

  // AlreadyExistsException when a property of that name (any case) is there.
  CIMInstance& addProperty(const CIMProperty& property);
  CIMInstance& addProperty(CIMProperty&& property);
  // Index of the property named so (any case), CIM_NOT_FOUND when absent.
  Uint32 findProperty(const CIMName& name) const;
  Uint32 findProperty(const char* name) const;  // UTF-8; no name made for it
  Uint32 findProperty(const PropertyKey& key) const;
  // The value of the property named so (any case), in place: valid while
  // this instance is unchanged; null when absent.
  const CIMValue* findValue(const char* name) const;
  const CIMValue* findValue(const PropertyKey& key) const;
  // What findValue answers for each of 'count' keys, into 'values': the
  // properties a reader takes from one instance, found in one pass.
  void findValues(const PropertyKey* keys, size_t count, const CIMValue** values) const;
  // IndexOutOfBoundsException for an index past the end.
  CIMProperty getProperty(Uint32 index) const;
  void removeProperty(Uint32 index);
  Uint32 getPropertyCount() const;
  // Room for this many properties (a reader that knows how many follow).
  void reserveProperties(Uint32 count);
  CIMInstance clone() const { return *this; }

  CIMInstance(const CIMInstance& other);
  CIMInstance& operator=(const CIMInstance& other);
  CIMInstance(CIMInstance&& other) noexcept;
  CIMInstance& operator=(CIMInstance&& other) noexcept;
  ~CIMInstance();

 private:
  struct Rep;
  const Rep& rep() const;
  Rep& rep();  // its own data first when shared
  Rep* rep_ = nullptr;
};

// An object an associator query answers: here always an instance with the
// full path the server gave it.
class KVTCIM_API CIMObject {
 public:
  CIMObject() = default;
  CIMObject(const CIMInstance& instance) : instance_(instance) {}
  CIMObject(CIMInstance&& instance) : instance_(std::move(instance)) {}

  bool isUninitialized() const { return instance_.isUninitialized(); }
  Boolean isInstance() const { return !instance_.isUninitialized(); }
  Boolean isClass() const { return false; }
  const CIMName& getClassName() const { return instance_.getClassName(); }
  const CIMObjectPath& getPath() const { return instance_.getPath(); }
  void setPath(const CIMObjectPath& path) { instance_.setPath(path); }
  Uint32 findProperty(const CIMName& name) const { return instance_.findProperty(name); }
  Uint32 findProperty(const char* name) const { return instance_.findProperty(name); }
  Uint32 findProperty(const PropertyKey& key) const { return instance_.findProperty(key); }
  const CIMValue* findValue(const char* name) const { return instance_.findValue(name); }
  const CIMValue* findValue(const PropertyKey& key) const { return instance_.findValue(key); }
  CIMProperty getProperty(Uint32 index) const { return instance_.getProperty(index); }
  Uint32 getPropertyCount() const { return instance_.getPropertyCount(); }
  CIMObject clone() const { return *this; }

 private:
  friend class CIMInstance;
  CIMInstance instance_;
};

// One parameter of a method call, in or out.
class KVTCIM_API CIMParamValue {
 public:
  CIMParamValue() = default;
  CIMParamValue(const String& parameterName, const CIMValue& value, Boolean isTyped = true)
      : name_(parameterName), value_(value), typed_(isTyped) {}
  const String& getParameterName() const { return name_; }
  const CIMValue& getValue() const { return value_; }
  void setValue(const CIMValue& value) { value_ = value; }
  Boolean isTyped() const { return typed_; }

 private:
  String name_;
  CIMValue value_;
  Boolean typed_ = true;
};

// The properties an operation asks for; a default list is null: all.
class KVTCIM_API CIMPropertyList {
 public:
  CIMPropertyList() = default;
  explicit CIMPropertyList(const Array<CIMName>& names) : names_(names), null_(false) {}
  bool isNull() const { return null_; }
  const Array<CIMName>& names() const { return names_; }

 private:
  Array<CIMName> names_;
  bool null_ = true;
};

}  // namespace kvtcim
