// form_classes: the class registry and the conversions of form values.
#include "platform/ui/form_classes.h"

#include "platform/ui/forms.h"

namespace sorvel {
namespace {

// Keeps the component classes that stored forms can name, and turns parsed form values into the
// C++ types their setters take. Classes come in through AddComponentClass and are looked up by
// name or by C++ type; the name map owns them and the type map only points at them. A class links
// to its base, and the searches for properties and steps climb that link, converting the object's
// address as they go. Values of the wrong kind end in Mismatch, which throws with the value's
// line.
struct ClassRegistry {
  std::map<std::string, std::unique_ptr<ComponentClass>, CaseLess> by_name;
  std::map<std::type_index, ComponentClass*> by_type;
};

// The maps are built on the first call, so classes can be registered from static initializers of
// other source files in whatever order those run.
ClassRegistry& Registry() {
  static ClassRegistry registry;
  return registry;
}

const char* KindName(FormValue::Kind kind) {
  switch (kind) {
    case FormValue::Kind::kInteger: return "an integer";
    case FormValue::Kind::kFloat: return "a number";
    case FormValue::Kind::kString: return "a string";
    case FormValue::Kind::kIdentifier: return "an identifier";
    case FormValue::Kind::kSet: return "a set";
    case FormValue::Kind::kList: return "a list";
    case FormValue::Kind::kCollection: return "a collection";
    case FormValue::Kind::kBinary: return "binary data";
  }
  return "a value";
}

[[noreturn]] void Mismatch(const FormValue& value, const std::string& property, const char* wanted) {
  throw EFormError(value.line, "Invalid property value for " + property + ": expected " + wanted +
                                   ", found " + KindName(value.kind));
}

}  // namespace

// The class's own properties are tried before its base's, so a redeclared name hides the inherited
// one. Each step up converts object to the base's address; a failed search leaves it at the
// topmost class, so pass a copy if the original is still needed.
const PublishedProperty* ComponentClass::Find(const std::string& property, void*& object) const {
  for (const ComponentClass* c = this; c; c = c->base) {
    auto found = c->properties.find(property);
    if (found != c->properties.end()) return &found->second;
    if (!c->base) break;
    object = c->to_base(object);
  }
  return nullptr;
}

// Just the nearest step runs, so a class with its own step must also do what it still needs from
// its base's.
void ComponentClass::RunLoaded(void* object) const {
  for (const ComponentClass* c = this; c; c = c->base) {
    if (c->loaded) {
      c->loaded(object);
      return;
    }
    if (!c->base) break;
    object = c->to_base(object);
  }
}

void ComponentClass::RunCreated(void* object, const std::string& name) const {
  for (const ComponentClass* c = this; c; c = c->base) {
    if (c->created) {
      c->created(object, name);
      return;
    }
    if (!c->base) break;
    object = c->to_base(object);
  }
}

const ComponentClass* FindComponentClass(const std::string& name) {
  auto& registry = Registry();
  auto found = registry.by_name.find(name);
  return found == registry.by_name.end() ? nullptr : found->second.get();
}

const ComponentClass* FindComponentClass(std::type_index type) {
  auto& registry = Registry();
  auto found = registry.by_type.find(type);
  return found == registry.by_type.end() ? nullptr : found->second;
}

ComponentClass& AddComponentClass(const std::string& name, std::type_index type) {
  auto& registry = Registry();
  auto cls = std::make_unique<ComponentClass>();
  cls->name = name;
  cls->type = type;
  // Taken before the move below empties cls; moving the unique_ptr leaves the class itself at the
  // same address.
  ComponentClass& added = *cls;
  registry.by_name[name] = std::move(cls);
  registry.by_type[type] = &added;
  return added;
}

void KeepComponentAlive(TForm& form, std::shared_ptr<void> object) { form.Own(std::move(object)); }

int64_t IntegerValue(const FormValue& value, const std::string& property) {
  if (value.kind != FormValue::Kind::kInteger) Mismatch(value, property, "an integer");
  // Takes the signed and the unsigned 32-bit range: -1 passes, $FFFFFFFF passes as 4294967295, and
  // 4294967296 throws.
  if (value.integer < INT32_MIN || value.integer > UINT32_MAX) {
    throw EFormError(value.line, "Value out of range for " + property);
  }
  return value.integer;
}

bool BooleanValue(const FormValue& value, const std::string& property) {
  if (value.kind == FormValue::Kind::kIdentifier) {
    if (strcasecmp(value.text.c_str(), "True") == 0) return true;
    if (strcasecmp(value.text.c_str(), "False") == 0) return false;
  }
  Mismatch(value, property, "True or False");
}

double FloatValue(const FormValue& value, const std::string& property) {
  if (value.kind == FormValue::Kind::kFloat) return value.number;
  // The lexer reads 2, having no fraction, as an integer, so a float property must accept that
  // kind too.
  if (value.kind == FormValue::Kind::kInteger) return static_cast<double>(value.integer);
  Mismatch(value, property, "a number");
}

std::string StringValue(const FormValue& value, const std::string& property) {
  if (value.kind != FormValue::Kind::kString) Mismatch(value, property, "a string");
  return value.text;
}

std::string IdentifierValue(const FormValue& value, const std::string& property) {
  if (value.kind != FormValue::Kind::kIdentifier) Mismatch(value, property, "an identifier");
  return value.text;
}

TColor ColorValue(const FormValue& value, const std::string& property) {
  if (value.kind == FormValue::Kind::kInteger) {
    return static_cast<TColor>(static_cast<uint32_t>(IntegerValue(value, property)));
  }
  if (value.kind == FormValue::Kind::kIdentifier) {
    if (auto color = IdentToColor(value.text)) return *color;
    throw EFormError(value.line, "Invalid property value " + value.text + " for " + property);
  }
  Mismatch(value, property, "a colour");
}

std::vector<std::string> StringsValue(const FormValue& value, const std::string& property) {
  if (value.kind != FormValue::Kind::kList) Mismatch(value, property, "a list of strings");
  std::vector<std::string> lines;
  // A bad item throws with its own line, which can lie well below the start of the list.
  for (const FormValue& item : value.items) lines.push_back(StringValue(item, property));
  return lines;
}

}  // namespace sorvel
