/*
 * Builds the text of a CIM-XML request by appending to one string. A RequestXml constructor writes
 * the head, opens the call element and stores its closing tag; the parameter methods then append
 * in the order they are called and return the object for chaining; finish() closes what is open
 * and gives the text away. The helpers above the class methods write paths, values and instances
 * into a string passed by reference, and instanceNameXml() and reference() call one another for
 * keys that are references. percentEncode() stands apart and encodes text for use in a URI.
 */
#include "RequestXml.h"

#include <charconv>
#include <type_traits>

#include "cimclient/Exceptions.h"

namespace kvtcim {

namespace {

// Reads the source once and writes to another string, so an "&" it produces is not escaped again.
// The characters replaced are ASCII, and bytes of multi-byte UTF-8 characters pass through
// unchanged.
void escape(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      // An XML parser turns a raw carriage return into a line feed, so it has to travel as a
      // character reference to arrive intact.
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
}

std::string esc(const String& s) {
  std::string out;
  escape(out, s.getCString());
  return out;
}

// "root/cimv2" gives one NAMESPACE for "root" (0 to 4) and one for "cimv2" (from 5). Empty parts
// are left out, so slashes at the start, at the end or doubled make no difference.
void localNamespacePath(std::string& out, const CIMNamespaceName& ns) {
  out += "<LOCALNAMESPACEPATH>";
  std::string name = ns.getString().getCString();
  size_t pos = 0;
  while (pos <= name.size()) {
    size_t slash = name.find('/', pos);
    std::string part = name.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    if (!part.empty()) {
      out += "<NAMESPACE NAME=\"";
      escape(out, part);
      out += "\"/>";
    }
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  out += "</LOCALNAMESPACEPATH>";
}

void reference(std::string& out, const CIMObjectPath& path, int depth);

void instanceNameXml(std::string& out, const CIMObjectPath& path, int depth) {
  out += "<INSTANCENAME CLASSNAME=\"" + esc(path.getClassName().getString()) + "\">";
  // 'depth' is passed on from the caller and raised for a key that is itself a reference; the
  // limit is tested in reference().
  for (const CIMKeyBinding& k : path.getKeyBindings()) {
    out += "<KEYBINDING NAME=\"" + esc(k.getName().getString()) + "\">";
    if (k.getType() == CIMKeyBinding::REFERENCE) {
      CIMObjectPath inner;
      try {
        // A reference key holds its path as text, the form instanceNameOf() in ReplyXml.cpp
        // stores. It must be parsed again because it travels as nested elements.
        inner = CIMObjectPath(k.getValue());
      } catch (const MalformedObjectNameException&) {
        throw TypeMismatchException(String("a reference key binding holds no path: ") + k.getValue());
      }
      reference(out, inner, depth + 1);
    } else {
      const char* kind = k.getType() == CIMKeyBinding::BOOLEAN   ? "boolean"
                         : k.getType() == CIMKeyBinding::NUMERIC ? "numeric"
                                                                 : "string";
      out += std::string("<KEYVALUE VALUETYPE=\"") + kind + "\">" + esc(k.getValue()) + "</KEYVALUE>";
    }
    out += "</KEYBINDING>";
  }
  out += "</INSTANCENAME>";
}

// VALUE.REFERENCE: the path with as much of host and namespace as it has.
void reference(std::string& out, const CIMObjectPath& path, int depth) {
  // The same bound as in the reply reader. What was already appended to 'out' stays there when
  // this throws, so the request under construction is not usable afterwards.
  if (depth > 16) throw TypeMismatchException(String("references nested too deep"));
  out += "<VALUE.REFERENCE>";
  // Key bindings decide between the instance and the class forms; a path without keys is written
  // as a class.
  bool instance = path.getKeyBindings().size() > 0;
  if (!path.getHost().empty()) {
    out += instance ? "<INSTANCEPATH>" : "<CLASSPATH>";
    out += "<NAMESPACEPATH><HOST>" + esc(path.getHost()) + "</HOST>";
    localNamespacePath(out, path.getNameSpace());
    out += "</NAMESPACEPATH>";
  } else if (!path.getNameSpace().isNull()) {
    out += instance ? "<LOCALINSTANCEPATH>" : "<LOCALCLASSPATH>";
    localNamespacePath(out, path.getNameSpace());
  }
  if (instance)
    instanceNameXml(out, path, depth);
  else
    out += "<CLASSNAME NAME=\"" + esc(path.getClassName().getString()) + "\"/>";
  // The conditions must mirror those that chose the opening tag above, or the elements would not
  // match.
  if (!path.getHost().empty())
    out += instance ? "</INSTANCEPATH>" : "</CLASSPATH>";
  else if (!path.getNameSpace().isNull())
    out += instance ? "</LOCALINSTANCEPATH>" : "</LOCALCLASSPATH>";
  out += "</VALUE.REFERENCE>";
}

template <typename T>
std::string scalar(const T& x) {
  return esc(CIMValue(x).toString());
}

// The VALUE, VALUE.ARRAY, VALUE.REFERENCE or VALUE.REFARRAY of a value;
// nothing for a null value.
void valueXml(std::string& out, const CIMValue& v) {
  if (v.isNull()) return;
  std::visit(
      [&](const auto& x) {
        using V = std::decay_t<decltype(x)>;
        // The order of the branches matters: reference arrays can be indexed too and must be
        // caught before the general array case. String is excluded there because it also has an
        // index operator and would be written character by character.
        if constexpr (std::is_same_v<V, CIMObjectPath>) {
          reference(out, x, 0);
        } else if constexpr (std::is_same_v<V, Array<CIMObjectPath>>) {
          out += "<VALUE.REFARRAY>";
          for (const CIMObjectPath& p : x) reference(out, p, 0);
          out += "</VALUE.REFARRAY>";
        } else if constexpr (requires { x[0u]; } && !std::is_same_v<V, String>) {
          out += "<VALUE.ARRAY>";
          using E = std::decay_t<decltype(x[0u])>;
          // Boolean and Char16 are kept off the number path and go through scalar(), which gives
          // their text form and escapes it.
          if constexpr (std::is_integral_v<E> && !std::is_same_v<E, Boolean> && !std::is_same_v<E, Char16>) {
            // Numbers need no escaping: written straight (an image is
            // millions of them).
            out.reserve(out.size() + x.size() * 18);
            // The longest 64-bit numbers take 20 characters, sign included, so to_chars() cannot
            // run out of room and its error code need not be looked at.
            char digits[24];
            for (const E& e : x) {
              const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<std::conditional_t<std::is_signed_v<E>, long long, unsigned long long>>(e)).ptr;
              out += "<VALUE>";
              out.append(digits, end);
              out += "</VALUE>";
            }
          } else {
            for (Uint32 i = 0; i < x.size(); ++i) out += "<VALUE>" + scalar(x[i]) + "</VALUE>";
          }
          out += "</VALUE.ARRAY>";
        } else {
          out += "<VALUE>" + scalar(x) + "</VALUE>";
        }
      },
      v.data());
}

// Name, type and value are written, but not the class origin or the propagated flag. A null value
// leaves the element without content, which the reply reader also takes for null.
void propertyXml(std::string& out, const CIMProperty& p) {
  const CIMValue& v = p.getValue();
  std::string name = esc(p.getName().getString());
  if (v.getType() == CIMTYPE_REFERENCE && !v.isArray()) {
    out += "<PROPERTY.REFERENCE NAME=\"" + name + "\"";
    if (!p.getReferenceClassName().isNull())
      out += " REFERENCECLASS=\"" + esc(p.getReferenceClassName().getString()) + "\"";
    out += ">";
    valueXml(out, v);
    out += "</PROPERTY.REFERENCE>";
    return;
  }
  const char* tag = v.isArray() ? "PROPERTY.ARRAY" : "PROPERTY";
  out += std::string("<") + tag + " NAME=\"" + name + "\" TYPE=\"" + cimTypeToString(v.getType()) + "\"";
  // A size of 0 stands for no fixed size and is left out, matching the reader, which gives 0 when
  // ARRAYSIZE is missing.
  if (v.isArray() && p.getArraySize()) out += " ARRAYSIZE=\"" + std::to_string(p.getArraySize()) + "\"";
  out += ">";
  valueXml(out, v);
  out += std::string("</") + tag + ">";
}

void instanceXml(std::string& out, const CIMInstance& instance) {
  out += "<INSTANCE CLASSNAME=\"" + esc(instance.getClassName().getString()) + "\">";
  for (Uint32 i = 0; i < instance.getPropertyCount(); ++i) propertyXml(out, instance.getProperty(i));
  out += "</INSTANCE>";
}

// Leaves CIM, MESSAGE and SIMPLEREQ open; finish() writes the matching end tags, so the two must
// be changed together.
const char* kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\">"
                    "<MESSAGE ID=\"1\" PROTOCOLVERSION=\"1.0\"><SIMPLEREQ>";

}  // namespace

// For intrinsic methods. 'method' is inserted without escaping, so it must be a plain name.
RequestXml::RequestXml(const std::string& method, const CIMNamespaceName& nameSpace) {
  xml_ = kHead;
  xml_ += "<IMETHODCALL NAME=\"" + method + "\">";
  localNamespacePath(xml_, nameSpace);
  close_ = "</IMETHODCALL>";
}

// For extrinsic methods. The namespace comes from 'nameSpace'; a host or namespace inside 'target'
// is not used. A target with keys is addressed as an instance, one without as a class.
RequestXml::RequestXml(const CIMNamespaceName& nameSpace, const CIMObjectPath& target, const std::string& method) {
  xml_ = kHead;
  xml_ += "<METHODCALL NAME=\"";
  escape(xml_, method);
  xml_ += "\">";
  if (target.getKeyBindings().size() > 0) {
    xml_ += "<LOCALINSTANCEPATH>";
    localNamespacePath(xml_, nameSpace);
    instanceNameXml(xml_, target, 0);
    xml_ += "</LOCALINSTANCEPATH>";
  } else {
    xml_ += "<LOCALCLASSPATH>";
    localNamespacePath(xml_, nameSpace);
    xml_ += "<CLASSNAME NAME=\"" + esc(target.getClassName().getString()) + "\"/></LOCALCLASSPATH>";
  }
  close_ = "</METHODCALL>";
}

RequestXml& RequestXml::className(const char* param, const CIMName& name) {
  xml_ += std::string("<IPARAMVALUE NAME=\"") + param + "\"><CLASSNAME NAME=\"" + esc(name.getString()) +
          "\"/></IPARAMVALUE>";
  return *this;
}

RequestXml& RequestXml::boolean(const char* param, bool value) {
  xml_ += std::string("<IPARAMVALUE NAME=\"") + param + "\"><VALUE>" + (value ? "TRUE" : "FALSE") +
          "</VALUE></IPARAMVALUE>";
  return *this;
}

RequestXml& RequestXml::text(const char* param, const String& value) {
  xml_ += std::string("<IPARAMVALUE NAME=\"") + param + "\"><VALUE>" + esc(value) + "</VALUE></IPARAMVALUE>";
  return *this;
}

RequestXml& RequestXml::instanceName(const char* param, const CIMObjectPath& path) {
  xml_ += std::string("<IPARAMVALUE NAME=\"") + param + "\">";
  instanceNameXml(xml_, path, 0);
  xml_ += "</IPARAMVALUE>";
  return *this;
}

RequestXml& RequestXml::instance(const char* param, const CIMInstance& instance) {
  xml_ += std::string("<IPARAMVALUE NAME=\"") + param + "\">";
  instanceXml(xml_, instance);
  xml_ += "</IPARAMVALUE>";
  return *this;
}

RequestXml& RequestXml::namedInstance(const char* param, const CIMInstance& instance) {
  xml_ += std::string("<IPARAMVALUE NAME=\"") + param + "\"><VALUE.NAMEDINSTANCE>";
  CIMObjectPath path = instance.getPath();
  // INSTANCENAME carries the class name, so a path that lacks one borrows it from the instance.
  // The change is made on a local copy; the caller's instance is not touched.
  if (path.getClassName().isNull()) path.setClassName(instance.getClassName());
  instanceNameXml(xml_, path, 0);
  instanceXml(xml_, instance);
  xml_ += "</VALUE.NAMEDINSTANCE></IPARAMVALUE>";
  return *this;
}

RequestXml& RequestXml::propertyList(const CIMPropertyList& list) {
  // Null and empty differ: a null list writes no parameter, an empty one writes an empty array. In
  // CIM operations the first asks for all properties and the second for none.
  if (list.isNull()) return *this;
  xml_ += "<IPARAMVALUE NAME=\"PropertyList\"><VALUE.ARRAY>";
  for (const CIMName& n : list.names()) xml_ += "<VALUE>" + esc(n.getString()) + "</VALUE>";
  xml_ += "</VALUE.ARRAY></IPARAMVALUE>";
  return *this;
}

RequestXml& RequestXml::paramValue(const CIMParamValue& param) {
  const CIMValue& v = param.getValue();
  xml_ += "<PARAMVALUE NAME=\"" + esc(param.getParameterName()) + "\"";
  // PARAMTYPE is sent only for a typed parameter, the counterpart of the flag readMethodResult()
  // sets.
  if (param.isTyped()) xml_ += std::string(" PARAMTYPE=\"") + cimTypeToString(v.getType()) + "\"";
  xml_ += ">";
  valueXml(xml_, v);
  xml_ += "</PARAMVALUE>";
  return *this;
}

std::string RequestXml::finish() {
  xml_ += close_;
  xml_ += "</SIMPLEREQ></MESSAGE></CIM>\n";
  // xml_ is a member, so it is moved only because std::move says so. Its content is unspecified
  // afterwards, so finish() must be the last call and be made once.
  return std::move(xml_);
}

std::string percentEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Works byte by byte, and unsigned: a negative char would index in front of the hex table. "/"
  // is 0x2F and gives "%2F"; a UTF-8 character of two bytes gives two such groups.
  for (unsigned char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace kvtcim
