// form_classes: the registry of component classes a stored form may name. Each class lists its
// published properties, set by name from the form's values, and its events, bound by name to the
// handlers the form class registers. Classes are described with typed setters, so a component
// needs nothing from this layer to be stored: data components register the same way as controls.
// A class may name a base class whose properties it inherits.
#pragma once

#include <QWidget>
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include <strings.h>

#include "platform/ui/form_text.h"
#include "platform/ui/graphics.h"
#include "platform/ui/tset.h"

namespace sorvel {

class ComponentClass;
class FormReader;
class TForm;

// One object of a registered class: its address as its own type, its class and its name.
struct ComponentRef {
  void* object = nullptr;
  const ComponentClass* cls = nullptr;
  std::string name;

  // The object as T when T is its class or one of its registered bases; else nullptr.
  template <class T>
  T* As() const;
};

struct CaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};

using PropertySetter = std::function<void(void* object, const FormValue& value, FormReader& reader)>;

struct PublishedProperty {
  PropertySetter set;                                // values, references, events, collections
  std::function<ComponentRef(void* object)> object;  // sub-objects such as Font
};

class ComponentClass {
 public:
  std::string name;
  std::type_index type = typeid(void);
  const ComponentClass* base = nullptr;
  std::function<void*(void*)> to_base;
  // Makes a new object; empty for classes that are only parts of others (fonts, columns).
  // A widget is parented to `parent`; anything else is kept alive by the form.
  std::function<ComponentRef(TForm& form, QWidget* parent)> create;
  bool is_widget = false;
  std::function<void(void*)> loaded;  // runs once the whole form is read
  // Runs when the object is made, before its properties are set; it learns its name.
  std::function<void(void*, const std::string&)> created;
  std::map<std::string, PublishedProperty, CaseLess> properties;

  // The property by name here or in a base; `object` is adjusted to the class that has it.
  const PublishedProperty* Find(const std::string& property, void*& object) const;
  // The loaded step of the class or its nearest base that has one.
  void RunLoaded(void* object) const;
  // The created step likewise.
  void RunCreated(void* object, const std::string& name) const;
};

template <class T>
T* ComponentRef::As() const {
  void* p = object;
  for (const ComponentClass* c = cls; c; c = c->base) {
    if (c->type == std::type_index(typeid(T))) return static_cast<T*>(p);
    if (!c->base) break;
    p = c->to_base(p);
  }
  return nullptr;
}

const ComponentClass* FindComponentClass(const std::string& name);
const ComponentClass* FindComponentClass(std::type_index type);
ComponentClass& AddComponentClass(const std::string& name, std::type_index type);

// Registers the platform's own classes (controls, forms, fonts) once; the reader calls it.
void RegisterStandardClasses();

// Conversions of form values, raising EFormError naming the property when the value does not fit.
int64_t IntegerValue(const FormValue& value, const std::string& property);
bool BooleanValue(const FormValue& value, const std::string& property);
double FloatValue(const FormValue& value, const std::string& property);
std::string StringValue(const FormValue& value, const std::string& property);
TColor ColorValue(const FormValue& value, const std::string& property);
std::vector<std::string> StringsValue(const FormValue& value, const std::string& property);
std::string IdentifierValue(const FormValue& value, const std::string& property);

template <class E>
using EnumNames = std::vector<std::pair<const char*, E>>;

template <class E>
E EnumValue(const FormValue& value, const std::string& property, const EnumNames<E>& names) {
  const std::string ident = IdentifierValue(value, property);
  for (const auto& [name, item] : names) {
    if (strcasecmp(name, ident.c_str()) == 0) return item;
  }
  throw EFormError(value.line, "Invalid property value " + ident + " for " + property);
}

template <class E>
TSet<E> SetValue(const FormValue& value, const std::string& property, const EnumNames<E>& names) {
  if (value.kind != FormValue::Kind::kSet) {
    throw EFormError(value.line, "Invalid property value for " + property + ": expected a set");
  }
  TSet<E> set;
  for (const std::string& member : value.names) {
    FormValue one;
    one.kind = FormValue::Kind::kIdentifier;
    one.text = member;
    one.line = value.line;
    set.Include(EnumValue(one, property, names));
  }
  return set;
}

// The reader's services a setter may call: references resolved once every object exists, and
// handlers of the form by name.
class FormReader {
 public:
  virtual ~FormReader() = default;
  virtual void AfterCreation(std::function<void()> step) = 0;
  virtual ComponentRef Resolve(const std::string& name, int line) = 0;
  virtual const std::any* Handler(const std::string& name) = 0;
  virtual void ApplyProperties(const ComponentRef& target, const std::vector<FormProperty>& properties) = 0;
};

template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(ComponentClass& cls) : cls_(cls) {}

  template <class Base>
  ClassBuilder& Inherits() {
    static_assert(std::is_base_of_v<Base, T>);
    cls_.base = FindComponentClass(std::type_index(typeid(Base)));
    cls_.to_base = [](void* p) -> void* { return static_cast<Base*>(static_cast<T*>(p)); };
    return *this;
  }

  ClassBuilder& Creatable() {
    if constexpr (std::is_base_of_v<QWidget, T>) {
      cls_.is_widget = true;
      cls_.create = [cls = &cls_](TForm&, QWidget* parent) {
        return ComponentRef{new T(parent), cls, {}};
      };
    } else {
      cls_.create = [cls = &cls_](TForm& form, QWidget*) {
        auto object = std::make_shared<T>();
        ComponentRef ref{object.get(), cls, {}};
        KeepAlive(form, std::move(object));
        return ref;
      };
    }
    return *this;
  }

  ClassBuilder& Custom(const std::string& name,
                       std::function<void(T&, const FormValue&, FormReader&)> set) {
    cls_.properties[name].set = [set](void* p, const FormValue& v, FormReader& r) {
      set(*static_cast<T*>(p), v, r);
    };
    return *this;
  }

  template <class Convert, class Setter>
  ClassBuilder& Typed(const std::string& name, Convert convert, Setter setter) {
    return Custom(name, [name, convert, setter](T& t, const FormValue& v, FormReader&) {
      setter(t, convert(v, name));
    });
  }

  ClassBuilder& Integer(const std::string& name, std::function<void(T&, int)> setter) {
    return Typed(name, [](const FormValue& v, const std::string& n) {
      return static_cast<int>(IntegerValue(v, n));
    }, setter);
  }
  ClassBuilder& Boolean(const std::string& name, std::function<void(T&, bool)> setter) {
    return Typed(name, BooleanValue, setter);
  }
  ClassBuilder& Float(const std::string& name, std::function<void(T&, double)> setter) {
    return Typed(name, FloatValue, setter);
  }
  ClassBuilder& String(const std::string& name, std::function<void(T&, const std::string&)> setter) {
    return Typed(name, StringValue, setter);
  }
  ClassBuilder& Color(const std::string& name, std::function<void(T&, TColor)> setter) {
    return Typed(name, ColorValue, setter);
  }
  ClassBuilder& Strings(const std::string& name,
                        std::function<void(T&, const std::vector<std::string>&)> setter) {
    return Typed(name, StringsValue, setter);
  }
  template <class E>
  ClassBuilder& Enum(const std::string& name, std::function<void(T&, E)> setter,
                     EnumNames<E> names) {
    return Typed(name, [names](const FormValue& v, const std::string& n) {
      return EnumValue(v, n, names);
    }, setter);
  }
  template <class E>
  ClassBuilder& Set(const std::string& name, std::function<void(T&, TSet<E>)> setter,
                    EnumNames<E> names) {
    return Typed(name, [names](const FormValue& v, const std::string& n) {
      return SetValue(v, n, names);
    }, setter);
  }
  // A property the layer accepts and keeps no state for (design-time details).
  ClassBuilder& Ignored(const std::string& name) {
    return Custom(name, [](T&, const FormValue&, FormReader&) {});
  }

  // A reference to another component of the form by name, set once all exist.
  template <class U>
  ClassBuilder& Reference(const std::string& name, std::function<void(T&, U*)> setter) {
    return Custom(name, [name, setter](T& t, const FormValue& v, FormReader& reader) {
      const std::string target = IdentifierValue(v, name);
      const int line = v.line;
      T* object = &t;
      reader.AfterCreation([&reader, object, target, line, name, setter] {
        const ComponentRef ref = reader.Resolve(target, line);
        U* typed = ref.As<U>();
        if (!typed) throw EFormError(line, target + " cannot be assigned to " + name);
        setter(*object, typed);
      });
    });
  }

  // An event, bound to the form's handler of that name; the handler's type must be the event's.
  template <class F>
  ClassBuilder& Event(const std::string& name, std::function<F> T::*member) {
    return Custom(name, [name, member](T& t, const FormValue& v, FormReader& reader) {
      const std::string handler = IdentifierValue(v, name);
      const std::any* found = reader.Handler(handler);
      if (!found) throw EFormError(v.line, "Handler " + handler + " not found");
      const auto* function = std::any_cast<std::function<F>>(found);
      if (!function) throw EFormError(v.line, "Handler " + handler + " does not fit " + name);
      t.*member = *function;
    });
  }

  template <class U>
  ClassBuilder& SubObject(const std::string& name, std::function<U&(T&)> get) {
    cls_.properties[name].object = [get](void* p) {
      return ComponentRef{&get(*static_cast<T*>(p)), FindComponentClass(std::type_index(typeid(U))), {}};
    };
    return *this;
  }

  // A collection: each item written in the form adds one object of class U and sets its properties.
  template <class U>
  ClassBuilder& Collection(const std::string& name, std::function<void(T&)> clear,
                           std::function<U&(T&)> add) {
    return Custom(name, [name, clear, add](T& t, const FormValue& v, FormReader& reader) {
      if (v.kind != FormValue::Kind::kCollection) {
        throw EFormError(v.line, "Invalid property value for " + name + ": expected a collection");
      }
      if (clear) clear(t);
      const ComponentClass* item_class = FindComponentClass(std::type_index(typeid(U)));
      for (const FormItem& item : v.collection) {
        reader.ApplyProperties(ComponentRef{&add(t), item_class, {}}, item.properties);
      }
    });
  }

  ClassBuilder& OnCreated(std::function<void(T&, const std::string& name)> step) {
    cls_.created = [step](void* p, const std::string& name) { step(*static_cast<T*>(p), name); };
    return *this;
  }

  ClassBuilder& OnLoaded(std::function<void(T&)> step) {
    cls_.loaded = [step](void* p) { step(*static_cast<T*>(p)); };
    return *this;
  }

 private:
  static void KeepAlive(TForm& form, std::shared_ptr<void> object);
  ComponentClass& cls_;
};

void KeepComponentAlive(TForm& form, std::shared_ptr<void> object);

template <class T>
void ClassBuilder<T>::KeepAlive(TForm& form, std::shared_ptr<void> object) {
  KeepComponentAlive(form, std::move(object));
}

// Registers class T under `name` (a second registration of the name replaces the first).
template <class T>
ClassBuilder<T> RegisterComponentClass(const std::string& name) {
  return ClassBuilder<T>(AddComponentClass(name, std::type_index(typeid(T))));
}

}  // namespace sorvel
