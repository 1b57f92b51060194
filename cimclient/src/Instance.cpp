#include <string>

#include "cimclient/Exceptions.h"
#include "cimclient/Instance.h"

namespace kvtcim {

namespace {
[[noreturn]] void uninitialized(const char* what) {
  throw UninitializedObjectException(String(std::string("uninitialized ") + what));
}
}  // namespace

struct CIMProperty::Rep {
  CIMName name;
  CIMValue value;
  Uint32 arraySize = 0;
  CIMName referenceClassName;
  CIMName classOrigin;
  Boolean propagated = false;
};

CIMProperty::CIMProperty() = default;

CIMProperty::CIMProperty(const CIMName& name, const CIMValue& value, Uint32 arraySize,
                         const CIMName& referenceClassName, const CIMName& classOrigin, Boolean propagated)
    : rep_(new Rep{name, value, arraySize, referenceClassName, classOrigin, propagated}) {
  if (name.isNull()) throw InvalidNameException(String("a property needs a name"));
}

CIMProperty::CIMProperty(const CIMProperty& other) : rep_(other.rep_ ? new Rep(*other.rep_) : nullptr) {}
CIMProperty& CIMProperty::operator=(const CIMProperty& other) {
  if (this != &other) rep_.reset(other.rep_ ? new Rep(*other.rep_) : nullptr);
  return *this;
}
CIMProperty::~CIMProperty() = default;
CIMProperty::CIMProperty(CIMProperty&&) noexcept = default;
CIMProperty& CIMProperty::operator=(CIMProperty&&) noexcept = default;

const CIMProperty::Rep& CIMProperty::rep() const {
  if (!rep_) uninitialized("property");
  return *rep_;
}
CIMProperty::Rep& CIMProperty::rep() {
  if (!rep_) uninitialized("property");
  return *rep_;
}

const CIMName& CIMProperty::getName() const { return rep().name; }
void CIMProperty::setName(const CIMName& name) { rep().name = name; }
const CIMValue& CIMProperty::getValue() const { return rep().value; }
void CIMProperty::setValue(const CIMValue& value) { rep().value = value; }
Uint32 CIMProperty::getArraySize() const { return rep().arraySize; }
const CIMName& CIMProperty::getReferenceClassName() const { return rep().referenceClassName; }
const CIMName& CIMProperty::getClassOrigin() const { return rep().classOrigin; }
Boolean CIMProperty::getPropagated() const { return rep().propagated; }

struct CIMInstance::Rep {
  CIMName className;
  CIMObjectPath path;
  Array<CIMProperty> properties;
};

CIMInstance::CIMInstance() = default;

CIMInstance::CIMInstance(const CIMName& className) : rep_(new Rep) {
  if (className.isNull()) throw InvalidNameException(String("an instance needs a class name"));
  rep_->className = className;
  rep_->path.setClassName(className);
}

CIMInstance::CIMInstance(const CIMObject& object) {
  if (object.isUninitialized()) throw DynamicCastFailedException(String("the object holds no instance"));
  *this = object.instance_;
}

CIMInstance::CIMInstance(const CIMInstance& other) : rep_(other.rep_ ? new Rep(*other.rep_) : nullptr) {}
CIMInstance& CIMInstance::operator=(const CIMInstance& other) {
  if (this != &other) rep_.reset(other.rep_ ? new Rep(*other.rep_) : nullptr);
  return *this;
}
CIMInstance::~CIMInstance() = default;
CIMInstance::CIMInstance(CIMInstance&&) noexcept = default;
CIMInstance& CIMInstance::operator=(CIMInstance&&) noexcept = default;

const CIMInstance::Rep& CIMInstance::rep() const {
  if (!rep_) uninitialized("instance");
  return *rep_;
}
CIMInstance::Rep& CIMInstance::rep() {
  if (!rep_) uninitialized("instance");
  return *rep_;
}

const CIMName& CIMInstance::getClassName() const { return rep().className; }
const CIMObjectPath& CIMInstance::getPath() const { return rep().path; }
void CIMInstance::setPath(const CIMObjectPath& path) { rep().path = path; }

CIMInstance& CIMInstance::addProperty(const CIMProperty& property) {
  if (findProperty(property.getName()) != CIM_NOT_FOUND)
    throw AlreadyExistsException(property.getName().getString());
  rep().properties.append(property);
  return *this;
}

Uint32 CIMInstance::findProperty(const CIMName& name) const {
  const Array<CIMProperty>& props = rep().properties;
  for (Uint32 i = 0; i < props.size(); ++i)
    if (props[i].getName() == name) return i;
  return CIM_NOT_FOUND;
}

CIMProperty CIMInstance::getProperty(Uint32 index) const { return rep().properties[index]; }
void CIMInstance::removeProperty(Uint32 index) { rep().properties.remove(index); }
Uint32 CIMInstance::getPropertyCount() const { return rep().properties.size(); }

}  // namespace kvtcim
