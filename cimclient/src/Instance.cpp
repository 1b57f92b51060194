#include <atomic>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "AsciiCase.h"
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

namespace {

template <class Unit>
bool equalFolded(const char16_t* name, size_t nameSize, const Unit* text, size_t size) {
  if (nameSize != size) return false;
  // Names are mostly asked for as they are written: the exact units first
  // (a UTF-16 name in one comparison).
  size_t k = 0;
  if constexpr (std::is_same_v<Unit, char16_t>) {
    if (std::memcmp(name, text, size * sizeof(char16_t)) == 0) return true;
  } else {
    while (k < size && name[k] == static_cast<char16_t>(text[k])) ++k;
  }
  for (; k < size; ++k)
    if (lowerAscii(name[k]) != lowerAscii(static_cast<char16_t>(text[k]))) return false;
  return true;
}
template <class Unit>
bool equalFolded(const std::u16string& name, const Unit* text, size_t size) {
  return equalFolded(name.data(), name.size(), text, size);
}

// The names of an instance's properties hashed into an open-addressed
// table (linear probing, filled in property order, so the first of two
// equal names is met first). It points at the names' units: the instance
// drops it at every change.
class NameIndex {
 public:
  // 'nameAt': a property's name by index.
  template <class NameAt>
  NameIndex(Uint32 count, NameAt&& nameAt) {
    size_t room = 16;
    while (room < 2 * size_t{count}) room *= 2;
    mask_ = room - 1;
    slots_.resize(room);
    for (Uint32 i = 0; i < count; ++i) {
      const std::u16string& name = nameAt(i);
      const uint32_t h = foldedNameHash(name.data(), name.size());
      size_t at = h & mask_;
      while (slots_[at].units != nullptr) at = (at + 1) & mask_;
      slots_[at] = {h, i, static_cast<uint32_t>(name.size()), name.data()};
    }
  }
  // 'h': the name's foldedNameHash.
  template <class Unit>
  Uint32 find(const Unit* text, size_t size, uint32_t h) const {
    for (size_t at = h & mask_; slots_[at].units != nullptr; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.hash == h && equalFolded(slot.units, slot.size, text, size)) return slot.index;
    }
    return CIM_NOT_FOUND;
  }

 private:
  struct Slot {
    uint32_t hash = 0;
    Uint32 index = 0;
    uint32_t size = 0;
    const char16_t* units = nullptr;  // null: empty
  };
  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

// A scan costs less than building the table for a small instance, or for
// one that is read only a few times (a reply read once and dropped).
constexpr Uint32 kIndexedFrom = 8;
constexpr uint32_t kIndexAfterLookups = 16;

}  // namespace

struct CIMInstance::Rep : Shared {
  Rep() = default;
  // A copy that is about to change starts without the original's table.
  Rep(const Rep& other) : Shared(other), className(other.className), path(other.path), properties(other.properties) {}
  Rep& operator=(const Rep&) = delete;
  ~Rep() { delete index.load(std::memory_order_acquire); }

  const std::u16string& nameAt(Uint32 i) const { return properties[i].rep_->name.getString().u16(); }
  template <class Unit>
  Uint32 find(const Unit* text, size_t size) const {
    if (const NameIndex* table = indexed()) return table->find(text, size, foldedNameHash(text, size));
    return scan(text, size);
  }
  Uint32 find(const PropertyKey& key) const {
    if (const NameIndex* table = indexed()) return table->find(key.units(), key.size(), key.hash());
    return scan(key.units(), key.size());
  }
  const CIMValue& valueAt(Uint32 i) const { return properties[i].rep_->value; }
  // Every change of the data drops the table.
  // (Called with this copy's own data: no reader shares it.)
  void changed() {
    if (index.load(std::memory_order_relaxed) != nullptr) delete index.exchange(nullptr, std::memory_order_acq_rel);
    lookups.store(0, std::memory_order_relaxed);
  }

  CIMName className;
  CIMObjectPath path;
  Array<CIMProperty> properties;

 private:
  // The table of names, once the instance is large and read often enough
  // to be worth it; null before.
  const NameIndex* indexed() const {
    if (properties.size() < kIndexedFrom) return nullptr;
    const NameIndex* table = index.load(std::memory_order_acquire);
    if (table == nullptr && lookups.fetch_add(1, std::memory_order_relaxed) + 1 >= kIndexAfterLookups)
      table = publishIndex();
    return table;
  }
  template <class Unit>
  Uint32 scan(const Unit* text, size_t size) const {
    for (Uint32 i = 0; i < properties.size(); ++i)
      if (equalFolded(nameAt(i), text, size)) return i;
    return CIM_NOT_FOUND;
  }
  // Readers of a shared instance may race to build the table: one wins.
  const NameIndex* publishIndex() const {
    auto* mine = new NameIndex(properties.size(), [this](Uint32 i) -> const auto& { return nameAt(i); });
    const NameIndex* expected = nullptr;
    if (index.compare_exchange_strong(expected, mine, std::memory_order_acq_rel)) return mine;
    delete mine;
    return expected;
  }
  mutable std::atomic<uint32_t> lookups{0};
  mutable std::atomic<const NameIndex*> index{nullptr};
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
  Rep& mine = own(rep_);
  mine.changed();
  return mine;
}

const CIMName& CIMInstance::getClassName() const { return rep().className; }
const CIMObjectPath& CIMInstance::getPath() const { return rep().path; }
void CIMInstance::setPath(const CIMObjectPath& path) { rep().path = path; }
void CIMInstance::setPath(CIMObjectPath&& path) { rep().path = std::move(path); }

CIMInstance& CIMInstance::addProperty(const CIMProperty& property) { return addProperty(CIMProperty(property)); }

CIMInstance& CIMInstance::addProperty(CIMProperty&& property) {
  Rep& mine = rep();
  const std::u16string& name = property.getName().getString().u16();
  // A plain scan: the table would be dropped again by the append.
  for (Uint32 i = 0; i < mine.properties.size(); ++i)
    if (equalFolded(mine.nameAt(i), name.data(), name.size()))
      throw AlreadyExistsException(property.getName().getString());
  mine.properties.append(std::move(property));
  return *this;
}

Uint32 CIMInstance::findProperty(const CIMName& name) const {
  const std::u16string& text = name.getString().u16();
  return rep().find(text.data(), text.size());
}

Uint32 CIMInstance::findProperty(const char* name) const {
  if (name == nullptr) return findProperty(CIMName());
  size_t size = 0;
  for (; name[size] != '\0'; ++size)
    if (static_cast<unsigned char>(name[size]) >= 0x80) return findProperty(CIMName(name));
  // An ASCII name: its bytes are its UTF-16 units, no name made for it.
  return rep().find(name, size);
}

Uint32 CIMInstance::findProperty(const PropertyKey& key) const { return rep().find(key); }

const CIMValue* CIMInstance::findValue(const char* name) const {
  const Uint32 at = findProperty(name);
  return at == CIM_NOT_FOUND ? nullptr : &rep().valueAt(at);
}

const CIMValue* CIMInstance::findValue(const PropertyKey& key) const {
  const Uint32 at = findProperty(key);
  return at == CIM_NOT_FOUND ? nullptr : &rep().valueAt(at);
}

void CIMInstance::findValues(const PropertyKey* keys, size_t count, const CIMValue** values) const {
  const Rep& data = rep();
  for (size_t k = 0; k < count; ++k) {
    const Uint32 at = data.find(keys[k]);
    values[k] = at == CIM_NOT_FOUND ? nullptr : &data.valueAt(at);
  }
}

CIMProperty CIMInstance::getProperty(Uint32 index) const { return rep().properties[index]; }
void CIMInstance::removeProperty(Uint32 index) { rep().properties.remove(index); }
Uint32 CIMInstance::getPropertyCount() const { return rep().properties.size(); }
void CIMInstance::reserveProperties(Uint32 count) { rep().properties.reserveCapacity(count); }

}  // namespace kvtcim
