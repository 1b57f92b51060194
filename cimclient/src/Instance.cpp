#include <atomic>
#include <string>

#include "cimclient/Exceptions.h"
#include "cimclient/Instance.h"

namespace kvtcim {

namespace {
[[noreturn]] void uninitialized(const char* what) {
  throw UninitializedObjectException(String(std::string("uninitialized ") + what));
}
// The data of a value class, shared by its copies: 'refs' counts them.
// A copy that is about to change takes its own data when others share it.
struct Shared {
  std::atomic<uint32_t> refs{1};
  Shared() = default;
  Shared(const Shared&) : refs(1) {}
  Shared& operator=(const Shared&) = delete;
};

template <class Rep>
Rep* share(Rep* rep) {
  if (rep) rep->refs.fetch_add(1, std::memory_order_relaxed);
  return rep;
}

template <class Rep>
void release(Rep*& rep) {
  if (rep && rep->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete rep;
  rep = nullptr;
}

template <class Rep>
void assign(Rep*& to, Rep* from) {
  if (to == from) return;
  Rep* held = share(from);
  release(to);
  to = held;
}

// The data as only this copy holds it.
template <class Rep>
Rep& own(Rep*& rep) {
  if (rep->refs.load(std::memory_order_acquire) != 1) {
    Rep* mine = new Rep(*rep);
    release(rep);
    rep = mine;
  }
  return *rep;
}

}  // namespace

struct CIMProperty::Rep : Shared {
  Rep(CIMName n, CIMValue v, Uint32 size, CIMName refClass, CIMName origin, Boolean prop)
      : name(std::move(n)), value(std::move(v)), arraySize(size), referenceClassName(std::move(refClass)),
        classOrigin(std::move(origin)), propagated(prop) {}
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
    : CIMProperty(name, CIMValue(value), arraySize, referenceClassName, classOrigin, propagated) {}

CIMProperty::CIMProperty(const CIMName& name, CIMValue&& value, Uint32 arraySize, const CIMName& referenceClassName,
                         const CIMName& classOrigin, Boolean propagated) {
  if (name.isNull()) throw InvalidNameException(String("a property needs a name"));
  rep_ = new Rep(name, std::move(value), arraySize, referenceClassName, classOrigin, propagated);
}

CIMProperty::CIMProperty(CIMName&& name, CIMValue&& value, Uint32 arraySize, CIMName&& referenceClassName,
                         CIMName&& classOrigin, Boolean propagated) {
  if (name.isNull()) throw InvalidNameException(String("a property needs a name"));
  rep_ = new Rep(std::move(name), std::move(value), arraySize, std::move(referenceClassName), std::move(classOrigin),
                 propagated);
}

CIMProperty::CIMProperty(const CIMProperty& other) : rep_(share(other.rep_)) {}
CIMProperty& CIMProperty::operator=(const CIMProperty& other) {
  assign(rep_, other.rep_);
  return *this;
}
CIMProperty::~CIMProperty() { release(rep_); }
CIMProperty::CIMProperty(CIMProperty&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
CIMProperty& CIMProperty::operator=(CIMProperty&& other) noexcept {
  if (this != &other) {
    release(rep_);
    rep_ = other.rep_;
    other.rep_ = nullptr;
  }
  return *this;
}

const CIMProperty::Rep& CIMProperty::rep() const {
  if (!rep_) uninitialized("property");
  return *rep_;
}
CIMProperty::Rep& CIMProperty::rep() {
  if (!rep_) uninitialized("property");
  return own(rep_);
}

const CIMName& CIMProperty::getName() const { return rep().name; }
void CIMProperty::setName(const CIMName& name) { rep().name = name; }
const CIMValue& CIMProperty::getValue() const { return rep().value; }
void CIMProperty::setValue(const CIMValue& value) { rep().value = value; }
Uint32 CIMProperty::getArraySize() const { return rep().arraySize; }
const CIMName& CIMProperty::getReferenceClassName() const { return rep().referenceClassName; }
const CIMName& CIMProperty::getClassOrigin() const { return rep().classOrigin; }
Boolean CIMProperty::getPropagated() const { return rep().propagated; }

struct CIMInstance::Rep : Shared {
  CIMName className;
  CIMObjectPath path;
  Array<CIMProperty> properties;
};

CIMInstance::CIMInstance() = default;

CIMInstance::CIMInstance(const CIMName& className) : CIMInstance(CIMName(className)) {}

CIMInstance::CIMInstance(CIMName&& className) {
  if (className.isNull()) throw InvalidNameException(String("an instance needs a class name"));
  rep_ = new Rep;
  rep_->path.setClassName(className);
  rep_->className = std::move(className);
}

CIMInstance::CIMInstance(const CIMObject& object) {
  if (object.isUninitialized()) throw DynamicCastFailedException(String("the object holds no instance"));
  *this = object.instance_;
}

CIMInstance::CIMInstance(const CIMInstance& other) : rep_(share(other.rep_)) {}
CIMInstance& CIMInstance::operator=(const CIMInstance& other) {
  assign(rep_, other.rep_);
  return *this;
}
CIMInstance::~CIMInstance() { release(rep_); }
CIMInstance::CIMInstance(CIMInstance&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
CIMInstance& CIMInstance::operator=(CIMInstance&& other) noexcept {
  if (this != &other) {
    release(rep_);
    rep_ = other.rep_;
    other.rep_ = nullptr;
  }
  return *this;
}

const CIMInstance::Rep& CIMInstance::rep() const {
  if (!rep_) uninitialized("instance");
  return *rep_;
}
CIMInstance::Rep& CIMInstance::rep() {
  if (!rep_) uninitialized("instance");
  return own(rep_);
}

const CIMName& CIMInstance::getClassName() const { return rep().className; }
const CIMObjectPath& CIMInstance::getPath() const { return rep().path; }
void CIMInstance::setPath(const CIMObjectPath& path) { rep().path = path; }
void CIMInstance::setPath(CIMObjectPath&& path) { rep().path = std::move(path); }

CIMInstance& CIMInstance::addProperty(const CIMProperty& property) { return addProperty(CIMProperty(property)); }

CIMInstance& CIMInstance::addProperty(CIMProperty&& property) {
  if (findProperty(property.getName()) != CIM_NOT_FOUND)
    throw AlreadyExistsException(property.getName().getString());
  rep().properties.append(std::move(property));
  return *this;
}

Uint32 CIMInstance::findProperty(const CIMName& name) const {
  const Array<CIMProperty>& props = rep().properties;
  for (Uint32 i = 0; i < props.size(); ++i)
    if (props[i].getName() == name) return i;
  return CIM_NOT_FOUND;
}

Uint32 CIMInstance::findProperty(const char* name) const {
  if (name == nullptr) return findProperty(CIMName());
  size_t size = 0;
  for (; name[size] != '\0'; ++size)
    if (static_cast<unsigned char>(name[size]) >= 0x80) return findProperty(CIMName(name));
  // An ASCII name: compared as CIMName compares, letter case folded.
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  const Array<CIMProperty>& props = rep().properties;
  for (Uint32 i = 0; i < props.size(); ++i) {
    const std::u16string& text = props[i].getName().getString().u16();
    if (text.size() != size) continue;
    size_t k = 0;
    while (k < size && lower(text[k]) == lower(static_cast<char16_t>(name[k]))) ++k;
    if (k == size) return i;
  }
  return CIM_NOT_FOUND;
}

CIMProperty CIMInstance::getProperty(Uint32 index) const { return rep().properties[index]; }
void CIMInstance::removeProperty(Uint32 index) { rep().properties.remove(index); }
Uint32 CIMInstance::getPropertyCount() const { return rep().properties.size(); }

}  // namespace kvtcim
