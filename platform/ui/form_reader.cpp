// form_reader: builds a form's components from its stored form. Objects are made and their
// properties set in the order written; references to other components wait until every object
// exists; then each component's loaded step runs, the tab order is applied and OnCreate fires.
#include <algorithm>
#include <strings.h>

#include "platform/ui/forms.h"

namespace sorvel {

// Turns the parsed tree of a stored form into live components on an existing TForm. ReadStoredForm
// parses the text and hands the root to a Builder, which sets the form's own properties and then
// creates the children depth first. Setters call back into the Builder through FormReader: to look
// up handlers, to fill collection items, or to queue work in deferred_ until every component
// exists. The created components are kept in created_ so that their loaded steps can run after
// that queue.
class FormReader;

namespace {

// Serves one form for one Build call. Queued steps hold a reference to this object, so they have
// to run before it is destroyed, as Build sees to.
class Builder : public FormReader {
 public:
  explicit Builder(TForm& form) : form_(form) {}

  void Build(const FormObject& root) {
    // Must come before the first class lookup, or the form's own class and its controls would not
    // be found.
    RegisterStandardClasses();
    if (strcasecmp(root.class_name.c_str(), form_.FormClassName().c_str()) != 0) {
      throw EFormError(root.line, "The stored form is of class " + root.class_name + ", not " +
                                      form_.FormClassName());
    }
    // Set before any child is made, because Create and Resolve compare names with the form's.
    form_.SetName(root.name);
    const ComponentRef self{static_cast<TForm*>(&form_),
                            FindComponentClass(std::type_index(typeid(TForm))), root.name};
    form_.SetComponentState(form_.ComponentState() + TComponentState{csLoading, csReading});
    ApplyProperties(self, root.properties);
    for (const FormObject& child : root.children) Create(child, self, &form_);
    // Runs after the whole tree is made, so a component can refer to one written further down.
    for (auto& step : deferred_) step();
    // Creation order puts an owner before its children, so an owner's loaded step cannot count on
    // theirs having run.
    for (const ComponentRef& ref : created_) ref.cls->RunLoaded(ref.object);
    form_.Loaded();
    ApplyTabOrder(&form_);
    if (form_.OnCreate) form_.OnCreate(&form_);
  }

  void AfterCreation(std::function<void()> step) override { deferred_.push_back(std::move(step)); }

  ComponentRef Resolve(const std::string& name, int line) override {
    // The form is not added to its own component list here, so a reference to it by name is
    // answered separately.
    if (strcasecmp(name.c_str(), form_.Name().c_str()) == 0) {
      return {static_cast<TForm*>(&form_), FindComponentClass(std::type_index(typeid(TForm))), name};
    }
    if (const ComponentRef* ref = form_.FindComponent(name)) return *ref;
    throw EFormError(line, "Component " + name + " not found");
  }

  const std::any* Handler(const std::string& name) override { return form_.FindHandler(name); }

  void ApplyProperties(const ComponentRef& target,
                       const std::vector<FormProperty>& properties) override {
    for (const FormProperty& property : properties) Apply(target, property);
  }

 private:
  void Apply(const ComponentRef& target, const FormProperty& property) {
    ComponentRef at = target;
    std::string path = property.name;
    while (true) {
      const size_t dot = path.find('.');
      const std::string head = path.substr(0, dot);
      // A copy, because Find moves the pointer to the base class that declares the property, and
      // the setter casts it back to exactly that type.
      void* object = at.object;
      const PublishedProperty* found = at.cls ? at.cls->Find(head, object) : nullptr;
      const std::string rest = dot == std::string::npos ? "" : path.substr(dot + 1);
      if (!found) {
        throw EFormError(property.line, "Property " + head + " does not exist in " +
                                            (at.cls ? at.cls->name : std::string("this object")));
      }
      // A string list is written either as the property itself or as its Strings.
      if (rest.empty() || (found->set && strcasecmp(rest.c_str(), "Strings") == 0)) {
        if (!found->set) {
          throw EFormError(property.line, "Property " + head + " cannot be given a value");
        }
        found->set(object, property.value, *this);
        return;
      }
      if (!found->object) {
        throw EFormError(property.line, "Property " + head + " has no property " + rest);
      }
      // For Font.Name the first turn finds Font and steps into its sub-object; the second looks up
      // Name in that object's class, with nothing left of the path, and sets it.
      at = found->object(object);
      path = rest;
    }
  }

  void Create(const FormObject& object, const ComponentRef& owner, QWidget* parent_widget) {
    const ComponentClass* cls = FindComponentClass(object.class_name);
    if (!cls || !cls->create) {
      throw EFormError(object.line, "Class " + object.class_name + " not found");
    }
    if (object.name.empty()) throw EFormError(object.line, "A component needs a name");
    if (form_.FindComponent(object.name) ||
        strcasecmp(object.name.c_str(), form_.Name().c_str()) == 0) {
      throw EFormError(object.line, "A component named " + object.name + " already exists");
    }
    // The parent is null when the owner is not a TControl; such an owner can still hold components
    // that are not widgets.
    if (cls->is_widget && !parent_widget) {
      throw EFormError(object.line, object.name + " cannot be placed on " + owner.name);
    }
    ComponentRef ref = cls->create(form_, parent_widget);
    ref.name = object.name;
    cls->RunCreated(ref.object, object.name);
    if (auto* control = ref.As<TControl>()) {
      control->SetName(object.name);
      control->SetComponentState(control->ComponentState() + TComponentState{csLoading, csReading});
    }
    form_.AddComponent(ref);
    // Queued before the properties are applied and the children made, which gives the loaded steps
    // their parent-first order.
    created_.push_back(ref);
    if (!form_.BindField(ref)) {
      throw EFormError(object.line, "Field " + object.name + " cannot hold a " + cls->name);
    }
    ApplyProperties(ref, object.properties);
    QWidget* widget = ref.As<TControl>();
    for (const FormObject& child : object.children) Create(child, ref, widget);
  }

  // Siblings take the focus with Tab in the order of their TabOrder.
  static void ApplyTabOrder(QWidget* parent) {
    std::vector<TControl*> ordered;
    for (QObject* child : parent->children()) {
      auto* control = dynamic_cast<TControl*>(child);
      if (!control) continue;
      ApplyTabOrder(control);
      // Controls with a negative TabOrder are left out of the chain, though their own children
      // have been ordered above.
      if (control->TabOrder() >= 0) ordered.push_back(control);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
    // Links neighbours pairwise: orders 2, 0, 1 are sorted to 0, 1, 2 and give the links 0 to 1
    // and 1 to 2. Equal orders keep their child order.
    for (size_t i = 1; i < ordered.size(); ++i) QWidget::setTabOrder(ordered[i - 1], ordered[i]);
  }

  TForm& form_;
  std::vector<std::function<void()>> deferred_;
  std::vector<ComponentRef> created_;
};

}  // namespace

void TForm::ReadStoredForm(std::string_view text) {
  // The whole text is parsed first, so a syntax error throws before the form is touched.
  const FormObject root = ParseFormText(text);
  Builder(*this).Build(root);
}

}  // namespace sorvel
