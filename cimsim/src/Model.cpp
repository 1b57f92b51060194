/*
 * Turns a JSON fixture into a Store of classes, instances and method scripts, then answers lookups
 * on it by name, path, id and ancestry. Store::fromJson loads classes, then instances, then
 * methods, since each stage looks up what the one before it stored. An instance keeps no path of
 * its own: pathOf builds one from the current values of its key properties, and findInstance
 * compares such paths through Path::sameAs. Class, property and namespace names compare without
 * regard to ASCII case, while ids and string key values compare exactly. Lookups return pointers
 * into the Store's own vectors, so adding or removing elements can invalidate them.
 */
#include "cimsim/Model.h"

#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace cimsim {

// Folds only A to Z, by adding 32 ('C' is 67, 'c' is 99), so bytes of other scripts pass unchanged
// and the locale plays no part.
std::string lowerName(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

namespace {

bool sameName(const std::string& a, const std::string& b) { return lowerName(a) == lowerName(b); }

// Being noreturn, it can end a value-returning function such as scalarText without a return after
// it.
[[noreturn]] void bad(const std::string& why) { throw std::runtime_error("fixture: " + why); }

// The kind decides how a key is written and compared: Path::text quotes string and reference keys
// and writes the others bare. Integer and real types, and a type not named here, fall through to
// numeric.
std::string keyKindOf(const std::string& type) {
  if (type == "boolean") return "boolean";
  if (type == "string" || type == "char16" || type == "datetime") return "string";
  if (type == "reference") return "reference";
  return "numeric";
}

// Compares by meaning where the kinds agree and by exact text otherwise, so a string key "Abc"
// differs from "abc".
bool sameKeyValue(const Key& a, const Key& b) {
  if (a.kind == "reference" || b.kind == "reference") {
    // Two parsed references compare as paths, which ignores key order and tolerates a missing
    // namespace on one side.
    if (a.kind == "reference" && b.kind == "reference" && !a.ref.empty() && !b.ref.empty())
      return a.ref[0].sameAs(b.ref[0]);
    // A reference may arrive as the text of its path.
    const Key& r = a.kind == "reference" ? a : b;
    const Key& t = a.kind == "reference" ? b : a;
    // This is an exact text match, namespace prefix included: "root/a:C.k=1" does not equal
    // "C.k=1" here.
    return !r.ref.empty() && r.ref[0].text() == t.value;
  }
  if (a.kind == "numeric" && b.kind == "numeric") {
    char* ea = nullptr;
    char* eb = nullptr;
    // Numbers compare by value, so a key sent as "07" finds the instance holding "7". Both texts
    // must parse to their last character, or the plain text comparison at the end decides.
    long double x = std::strtold(a.value.c_str(), &ea), y = std::strtold(b.value.c_str(), &eb);
    if (*ea == 0 && *eb == 0) return x == y;
  }
  if (a.kind == "boolean" && b.kind == "boolean") return sameName(a.value, b.value);
  return a.value == b.value;
}

// Puts a backslash before each quote and backslash, which is the escaping parsePath undoes.
std::string quoted(const std::string& v) {
  std::string out = "\"";
  for (char c : v) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The type serves only the error message; the text follows from the JSON value alone.
std::string scalarText(const nlohmann::json& j, const std::string& type) {
  if (j.is_string()) return j.get<std::string>();
  if (j.is_boolean()) return j.get<bool>() ? "TRUE" : "FALSE";
  // Must come before the signed test, which the JSON library also answers with true for unsigned
  // numbers. Reading 18446744073709551615 as int64_t would lose its value.
  if (j.is_number_unsigned()) return std::to_string(j.get<uint64_t>());
  if (j.is_number_integer()) return std::to_string(j.get<int64_t>());
  if (j.is_number_float()) return j.dump();
  bad("a " + type + " value that is no scalar: " + j.dump());
}

}  // namespace

// Writes the form parsePath reads, such as root/a:C.Id="x",No=3. A nested reference is written by
// the same method and then quoted, so its inner quotes gain a backslash at each level:
// A.Ref="B.Id=\"x\"".
std::string Path::text() const {
  std::string out = ns.empty() ? "" : ns + ":";
  out += className;
  for (size_t i = 0; i < keys.size(); ++i) {
    out += i ? "," : ".";
    out += keys[i].name + "=";
    // A reference key whose path was not parsed falls back to the raw text it holds.
    if (keys[i].kind == "reference")
      out += quoted(keys[i].ref.empty() ? keys[i].value : keys[i].ref[0].text());
    else if (keys[i].kind == "string")
      out += quoted(keys[i].value);
    else
      out += keys[i].value;
  }
  return out;
}

// Key order does not matter: the counts must agree and each key here must have a partner of the
// same name and value in the other path.
bool Path::sameAs(const Path& other) const {
  if (!sameName(className, other.className) || keys.size() != other.keys.size()) return false;
  // A namespace counts only when both paths give one. Paths from pathOf carry none, so
  // findInstance checks the namespace separately.
  if (!ns.empty() && !other.ns.empty() && !sameName(ns, other.ns)) return false;
  for (const Key& k : keys) {
    bool found = false;
    for (const Key& o : other.keys)
      if (sameName(k.name, o.name) && sameKeyValue(k, o)) found = true;
    if (!found) return false;
  }
  return true;
}

// Reads an optional namespace, a class name and an optional key list. A quoted value leaves the
// key's kind at its default, so a reference key comes out as plain text; sameKeyValue allows for
// that.
Path parsePath(const std::string& t) {
  Path p;
  size_t stop = t.find_first_of(".\"");
  size_t colon = t.find(':');
  size_t pos = 0;
  // A colon ends the namespace only when it stands before the first dot or quote. In C.Id="a:b"
  // the dot is at 1 and the colon at 7, so the colon belongs to the value.
  if (colon != std::string::npos && (stop == std::string::npos || colon < stop)) {
    p.ns = t.substr(0, colon);
    pos = colon + 1;
  }
  size_t dot = t.find('.', pos);
  p.className = t.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
  if (p.className.empty()) throw std::runtime_error("not an object path: " + t);
  // Without a dot the text names a class and has no keys.
  if (dot == std::string::npos) return p;
  pos = dot + 1;
  while (pos < t.size()) {
    size_t eq = t.find('=', pos);
    if (eq == std::string::npos) throw std::runtime_error("not an object path: " + t);
    Key k;
    k.name = t.substr(pos, eq - pos);
    pos = eq + 1;
    if (pos < t.size() && t[pos] == '"') {
      ++pos;
      bool closed = false;
      while (pos < t.size()) {
        char c = t[pos++];
        // The character after a backslash is taken literally, so an escaped quote does not close
        // the value. A backslash that ends the text is kept, and the check for the closing quote
        // then throws.
        if (c == '\\' && pos < t.size()) {
          k.value += t[pos++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          k.value += c;
        }
      }
      if (!closed) throw std::runtime_error("not an object path: " + t);
    } else {
      // A bare value runs to the next comma or the end. Only true and false, in either case,
      // become boolean; other bare text counts as numeric without being checked here.
      size_t end = t.find(',', pos);
      k.value = t.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      k.kind = sameName(k.value, "true") || sameName(k.value, "false") ? "boolean" : "numeric";
      pos = end == std::string::npos ? t.size() : end;
    }
    p.keys.push_back(k);
    if (pos < t.size()) {
      // Catches text after a closing quote, as in C.Id="x"y.
      if (t[pos] != ',') throw std::runtime_error("not an object path: " + t);
      ++pos;
    }
  }
  return p;
}

// Returns the first match as a pointer into properties, valid only until that vector changes.
Property* Instance::find(const std::string& name) {
  for (Property& p : properties)
    if (sameName(p.name, name)) return &p;
  return nullptr;
}
const Property* Instance::find(const std::string& name) const {
  // Casting const away is sound here because the other overload only reads.
  return const_cast<Instance*>(this)->find(name);
}

bool Store::hasNamespace(const std::string& ns) const {
  for (const std::string& n : namespaces)
    if (sameName(n, ns)) return true;
  return false;
}

const ClassDecl* Store::findClass(const std::string& name) const {
  for (const ClassDecl& c : classes)
    if (sameName(c.name, name)) return &c;
  return nullptr;
}

// A class counts as its own ancestor, even an undeclared one, since the names are compared before
// the lookup. The limit of 64 steps ends the walk if superclasses form a loop.
bool Store::isA(const std::string& name, const std::string& ancestor) const {
  std::string current = name;
  for (int depth = 0; depth < 64 && !current.empty(); ++depth) {
    if (sameName(current, ancestor)) return true;
    const ClassDecl* c = findClass(current);
    if (!c) return false;
    current = c->superclass;
  }
  return false;
}

// Collects the keys from the root class down, so inherited keys come first. A key repeated in a
// subclass is kept once, in the spelling of the class nearest the root.
std::vector<std::string> Store::keysOf(const std::string& className) const {
  std::vector<const ClassDecl*> chain;
  // Each class goes to the front while the walk climbs, leaving the root class first. The walk
  // ends when no class is found for the superclass name.
  for (const ClassDecl* c = findClass(className); c && chain.size() < 64; c = findClass(c->superclass))
    chain.insert(chain.begin(), c);
  std::vector<std::string> keys;
  for (const ClassDecl* c : chain)
    for (const std::string& k : c->keys) {
      bool have = false;
      for (const std::string& h : keys)
        if (sameName(h, k)) have = true;
      if (!have) keys.push_back(k);
    }
  return keys;
}

// The nearest declaration wins, so a subclass overrides its base. The map is keyed by lower-case
// names, as fromJson fills it, hence the folding of the argument.
const MethodScript* Store::findMethod(const std::string& className, const std::string& method) const {
  for (const ClassDecl* c = findClass(className); c; c = findClass(c->superclass)) {
    auto it = c->methods.find(lowerName(method));
    if (it != c->methods.end()) return &it->second;
    if (c->superclass.empty()) break;
  }
  return nullptr;
}

// Lists declared properties from the root class down, then those found only on instances. Since
// add skips known names, a redeclared property keeps the type and origin of its topmost
// declaration.
std::vector<Store::PropertyDecl> Store::propertiesOf(const std::string& className) const {
  std::vector<const ClassDecl*> chain;
  for (const ClassDecl* c = findClass(className); c && chain.size() < 64; c = findClass(c->superclass))
    chain.insert(chain.begin(), c);
  std::vector<PropertyDecl> out;
  auto add = [&](const std::string& name, const std::string& type, const std::string& origin) {
    for (const PropertyDecl& d : out)
      if (sameName(d.name, name)) return;
    out.push_back({name, type, origin});
  };
  for (const ClassDecl* c : chain)
    for (const auto& [name, type] : c->properties) add(name, type, c->name);
  // Properties the instances carry without a declaration belong to their
  // own class.
  for (const Instance& i : instances) {
    // Takes instances of this class or of an ancestor, since a property of the ancestor is
    // inherited. Instances of subclasses are passed over.
    if (!isA(className, i.className)) continue;
    for (const Property& p : i.properties) add(p.name, p.value.type + (p.value.array ? "[]" : ""), i.className);
  }
  return out;
}

// Leaves the namespace empty for the caller to fill in. A key the instance lacks is left out, so
// the shorter path cannot equal one that names all the keys.
Path Store::pathOf(const Instance& instance) const {
  Path p;
  p.className = instance.className;
  for (const std::string& keyName : keysOf(instance.className)) {
    const Property* prop = instance.find(keyName);
    if (!prop) continue;
    Key k;
    k.name = prop->name;
    k.kind = keyKindOf(prop->value.type);
    if (k.kind == "reference")
      k.ref = prop->value.refs;
    else if (!prop->value.items.empty())
      k.value = prop->value.items[0];
    p.keys.push_back(k);
  }
  return p;
}

// The class must be the very one named; an instance of a subclass is not found through its base
// class. For a class without keys, a path without keys matches its first instance in the
// namespace.
Instance* Store::findInstance(const std::string& ns, const Path& path) {
  for (Instance& i : instances)
    if (sameName(i.ns, ns) && sameName(i.className, path.className) && pathOf(i).sameAs(path)) return &i;
  return nullptr;
}

// Ids compare exactly, and an empty id finds nothing, although many instances may have none.
const Instance* Store::instanceById(const std::string& id) const {
  for (const Instance& i : instances)
    if (!id.empty() && i.id == id) return &i;
  return nullptr;
}

// Searches from the back, so when a method call has created another instance under the same id,
// the newest one answers.
Instance* Store::lastInstanceById(const std::string& id) {
  for (auto i = instances.rbegin(); i != instances.rend(); ++i)
    if (!id.empty() && i->id == id) return &*i;
  return nullptr;
}

// Strictness is inherited: one strict class anywhere up the chain is enough.
bool Store::isStrict(const std::string& className) const {
  for (const ClassDecl* c = findClass(className); c; c = findClass(c->superclass)) {
    if (c->strict) return true;
    if (c->superclass.empty()) break;
  }
  return false;
}

const ClassDecl::ModifyRange* Store::modifyRangeOf(const std::string& className) const {
  for (const ClassDecl* c = findClass(className); c; c = findClass(c->superclass)) {
    if (c->modifyRange) return &*c->modifyRange;
    if (c->superclass.empty()) break;
  }
  return nullptr;
}

// Keys count as declared even when the class lists them only under its keys.
bool Store::declares(const std::string& className, const std::string& property) const {
  for (const ClassDecl* c = findClass(className); c; c = findClass(c->superclass)) {
    for (const auto& [name, type] : c->properties)
      if (sameName(name, property)) return true;
    for (const std::string& k : c->keys)
      if (sameName(k, property)) return true;
    if (c->superclass.empty()) break;
  }
  return false;
}

// Accepts short forms for texts, booleans and integers, and an object with one member, such as
// {"uint16": 5} or {"string[]": ["a"]}, where the type matters.
Value Store::valueFromJson(const nlohmann::json& j) const {
  Value v;
  v.null = false;
  if (j.is_string()) {
    v.items.push_back(j.get<std::string>());
    return v;
  }
  if (j.is_boolean()) {
    v.type = "boolean";
    v.items.push_back(j.get<bool>() ? "TRUE" : "FALSE");
    return v;
  }
  if (j.is_number_integer()) {
    // The sign picks the type: -1 becomes sint32 and 7 becomes uint32. Any other width needs the
    // object form.
    v.type = j.get<int64_t>() < 0 ? "sint32" : "uint32";
    v.items.push_back(scalarText(j, v.type));
    return v;
  }
  // A bare fraction such as 1.5 is refused here too; it has to be written as {"real64": 1.5}.
  if (!j.is_object() || j.size() != 1) bad("a value is a text, a boolean, a number or {\"<type>\": value}: " + j.dump());
  std::string type = j.begin().key();
  const nlohmann::json& x = j.begin().value();
  // "uint8[]" becomes type uint8 with the array flag set. A bare "[]" is too short to pass and
  // fails as an unknown type.
  if (type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0) {
    v.array = true;
    type.resize(type.size() - 2);
  }
  v.type = type;
  static const char* kTypes[] = {"boolean", "uint8",  "sint8",  "uint16", "sint16", "uint32", "sint32", "uint64",
                                 "sint64",  "real32", "real64", "char16", "string", "datetime", "reference"};
  bool known = false;
  for (const char* t : kTypes)
    if (type == t) known = true;
  if (!known) bad("unknown type " + type);
  // A null keeps its type and array flag.
  if (x.is_null()) {
    v.null = true;
    return v;
  }
  auto element = [&](const nlohmann::json& e) {
    if (type == "reference") {
      std::string text = e.get<std::string>();
      // "#id" resolves to the target's path at this moment, so the target has to be in the store
      // already, and a later change to its keys is not followed.
      if (!text.empty() && text[0] == '#') {
        const Instance* target = instanceById(text.substr(1));
        if (!target) bad("no instance with id " + text);
        Path p = pathOf(*target);
        // pathOf gives no namespace; without this line the reference would be looked up in the
        // namespace of whoever follows it.
        p.ns = target->ns;
        v.refs.push_back(p);
      } else {
        v.refs.push_back(parsePath(text));
      }
    } else {
      v.items.push_back(scalarText(e, type));
    }
  };
  if (v.array) {
    if (!x.is_array()) bad("an array type takes a JSON array: " + j.dump());
    for (const auto& e : x) element(e);
  } else {
    element(x);
  }
  return v;
}

// Builds the instance without storing it, which is left to the caller. Loading passes the
// provider's namespace as the default, and a create effect passes that of the request.
Instance Store::instanceFromJson(const nlohmann::json& j, const std::string& defaultNs) const {
  Instance i;
  i.id = j.value("id", "");
  i.className = j.at("class").get<std::string>();
  i.ns = j.value("namespace", defaultNs);
  if (!findClass(i.className)) bad("instance of an undeclared class " + i.className);
  if (j.contains("properties"))
    for (const auto& [name, value] : j.at("properties").items()) i.properties.push_back({name, valueFromJson(value)});
  return i;
}

// Elements come out as texts whatever their type, so uint32 5 is logged as "5". A value that is
// not null but holds no element gives an empty text.
nlohmann::json valueToJson(const Value& v) {
  if (v.null) return nullptr;
  auto one = [&](size_t k) -> nlohmann::json {
    if (v.type == "reference") return k < v.refs.size() ? v.refs[k].text() : "";
    return k < v.items.size() ? v.items[k] : "";
  };
  if (!v.array) return one(0);
  nlohmann::json a = nlohmann::json::array();
  size_t n = v.type == "reference" ? v.refs.size() : v.items.size();
  for (size_t k = 0; k < n; ++k) a.push_back(one(k));
  return a;
}

namespace {

// The first of create, delete and append that is present decides the kind, and anything else must
// be a set. Create and delete keep their JSON, because their texts are filled in only when the
// method is called.
std::vector<Effect> effectsFromJson(const Store& store, const nlohmann::json& list, const std::string& returnType) {
  std::vector<Effect> effects;
  for (const auto& e : list) {
    Effect effect;
    if (e.contains("create")) {
      effect.create = e.at("create");
    } else if (e.contains("delete")) {
      effect.remove = e.at("delete");
    } else if (e.contains("append")) {
      effect.append = true;
      effect.target = e.at("append").get<std::string>();
      effect.property = e.at("property").get<std::string>();
      effect.value = store.valueFromJson(e.at("value"));
      if (e.contains("cap")) {
        effect.capInstance = e.at("cap").at("instance").get<std::string>();
        effect.capProperty = e.at("cap").at("property").get<std::string>();
      }
    } else {
      const nlohmann::json& set = e.at("set");
      // An object picks the instance by class and property values at call time; a plain text names
      // the target directly.
      if (set.is_object()) {
        effect.matchClass = set.at("class").get<std::string>();
        for (const auto& [property, text] : set.at("match").items())
          effect.match.emplace_back(property, text.get<std::string>());
        if (e.contains("unmatched")) effect.unmatchedReturn = scalarText(e.at("unmatched"), returnType);
        if (e.contains("range")) {
          const nlohmann::json& range = e.at("range");
          effect.rangeLow = range.at("low").get<std::string>();
          effect.rangeHigh = range.at("high").get<std::string>();
          effect.outsideReturn = scalarText(range.at("outside"), returnType);
        }
      } else {
        effect.target = set.get<std::string>();
      }
      effect.property = e.at("property").get<std::string>();
      if (e.contains("valueFrom")) {
        const std::string from = e.at("valueFrom").get<std::string>();
        const size_t slash = from.find('/');
        if (from.compare(0, 6, "param:") == 0) {
          effect.valueFromParam = from.substr(6);
        } else if (!from.empty() && from[0] == '#' && slash != std::string::npos && slash > 1) {
          effect.valueFromInstance = from.substr(1, slash - 1);
          effect.valueFromProperty = from.substr(slash + 1);
        } else {
          throw std::runtime_error("valueFrom names no in-parameter nor instance property: " + from);
        }
      } else {
        effect.value = store.valueFromJson(e.at("value"));
      }
    }
    effect.afterMs = e.value("afterMs", 0u);
    // Values that are not texts are stored as their JSON text, so 3 becomes "3", which is what the
    // call's parameters are compared with.
    if (e.contains("if"))
      for (const auto& [param, value] : e.at("if").items())
        effect.when.emplace_back(param, value.is_string() ? value.get<std::string>() : value.dump());
    if (e.contains("ifSelf"))
      for (const auto& [property, value] : e.at("ifSelf").items())
        effect.whenSelf.emplace_back(property, value.is_string() ? value.get<std::string>() : value.dump());
    effects.push_back(effect);
  }
  return effects;
}

// A case's or an answer's return value and out-parameters.
MethodScript::Case caseFromJson(const nlohmann::json& c, const std::string& returnType) {
  MethodScript::Case one;
  // An absent return stays unset, so the script's own value stands; an explicit null becomes an
  // empty text, which is sent as a return element without a value.
  if (c.contains("return")) one.returnValue = c.at("return").is_null() ? "" : scalarText(c.at("return"), returnType);
  if (c.contains("out")) {
    // Creating the list first keeps "out": {} (no out-parameters) distinct from a missing "out"
    // (use the script's).
    one.out.emplace();
    for (const auto& [name, v] : c.at("out").items()) one.out->emplace_back(name, v);
  }
  return one;
}

MethodScript methodFromJson(const Store& store, const nlohmann::json& j) {
  MethodScript m;
  m.returnType = j.value("returnType", "uint32");
  if (j.contains("return")) {
    const nlohmann::json& r = j.at("return");
    m.returnValue = r.is_null() ? "" : scalarText(r, m.returnType);
  }
  if (j.contains("in"))
    for (const auto& p : j.at("in")) m.in.emplace_back(p.at(0).get<std::string>(), p.at(1).get<std::string>());
  if (j.contains("out"))
    for (const auto& [name, value] : j.at("out").items()) m.out.emplace_back(name, value);
  m.echo = j.value("echo", false);
  if (j.contains("effects")) m.effects = effectsFromJson(store, j.at("effects"), m.returnType);
  m.runMs = j.value("runMs", 0u);
  if (j.contains("needsFile")) {
    m.needsFileParam = j.at("needsFile").at("param").get<std::string>();
    m.needsFileReturn = scalarText(j.at("needsFile").at("return"), m.returnType);
  }
  if (j.contains("outBy")) {
    const nlohmann::json& by = j.at("outBy");
    m.outByParam = by.at("param").get<std::string>();
    for (const auto& [value, c] : by.at("cases").items()) m.outBy[value] = caseFromJson(c, m.returnType);
  }
  if (j.contains("answers"))
    for (const auto& a : j.at("answers")) {
      MethodScript::Case one = caseFromJson(a, m.returnType);
      // Set only when present: an empty list means this answer changes nothing, while an absent
      // one means the script's effects run.
      if (a.contains("effects")) one.effects = effectsFromJson(store, a.at("effects"), m.returnType);
      m.answers.push_back(std::move(one));
    }
  return m;
}

}  // namespace

Store Store::fromJson(const nlohmann::json& f) {
  Store s;
  // Wraps the whole load so that a missing member or a wrong JSON type is reported in the same
  // "fixture:" form as the other errors.
  try {
    s.host = f.value("host", "cimhost");
    s.providerNamespace = f.value("namespace", "root/korvat");
    if (f.contains("namespaces"))
      s.namespaces = f.at("namespaces").get<std::vector<std::string>>();
    else
      s.namespaces = {s.providerNamespace, "root/cimv2"};
    if (f.contains("users"))
      for (const auto& u : f.at("users")) s.users.emplace_back(u.at("user").get<std::string>(), u.at("password").get<std::string>());
    if (f.contains("classes")) {
      for (const auto& c : f.at("classes")) {
        ClassDecl d;
        d.name = c.at("name").get<std::string>();
        d.superclass = c.value("superclass", "");
        if (c.contains("keys")) d.keys = c.at("keys").get<std::vector<std::string>>();
        d.association = c.value("association", false);
        d.strict = c.value("strict", false);
        if (c.contains("modifyRange")) {
          const nlohmann::json& r = c.at("modifyRange");
          d.modifyRange = ClassDecl::ModifyRange{r.at("property").get<std::string>(), r.at("key").get<std::string>(),
                                                 r.at("this").get<std::string>(), r.at("low").get<std::string>(),
                                                 r.at("high").get<std::string>(), r.value("error", 4u)};
        }
        if (c.contains("properties"))
          for (const auto& [name, type] : c.at("properties").items()) d.properties.emplace_back(name, type.get<std::string>());
        if (s.findClass(d.name)) bad("class " + d.name + " declared twice");
        s.classes.push_back(d);
      }
      // Methods may name instances, so they are read after them.
    }
    // Checked once all classes are in, so a class may stand before its superclass in the fixture.
    for (const ClassDecl& d : s.classes)
      if (!d.superclass.empty() && !s.findClass(d.superclass)) bad("class " + d.name + " has an undeclared superclass");
    // Instances are added one at a time, so each may refer by "#id" to those listed before it.
    if (f.contains("instances"))
      for (const auto& i : f.at("instances")) s.instances.push_back(s.instanceFromJson(i, s.providerNamespace));
    if (f.contains("classes"))
      for (const auto& c : f.at("classes"))
        if (c.contains("methods"))
          for (const auto& [name, m] : c.at("methods").items())
          {
            MethodScript script = methodFromJson(s, m);
            script.name = name;
            // The cast is sound because s is a local, non-const Store. The map key is folded for
            // findMethod, while the script keeps the name as written.
            const_cast<ClassDecl*>(s.findClass(c.at("name").get<std::string>()))->methods[lowerName(name)] = script;
          }
    if (f.contains("faults")) s.faults = f.at("faults");
  } catch (const nlohmann::json::exception& e) {
    bad(e.what());
  }
  return s;
}

}  // namespace cimsim
