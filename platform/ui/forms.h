// forms: TForm, a top-level window with the class library's caption, position, border and events,
// which builds its components from a stored form (form_reader.h); TScreen with the active form;
// and the few system metrics that code sizing its own windows asks for.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form_classes.h"

namespace sorvel {

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;
using enum TFormBorderStyle;

enum class TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
using enum TBorderIcon;

enum class TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
using enum TFormStyle;

enum class TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
                       poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
using enum TPosition;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
using enum TCloseAction;

using TCloseEvent = std::function<void(TControl* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TControl* Sender, bool& CanClose)>;

class TForm : public TControl {
 public:
  explicit TForm(QWidget* owner = nullptr);
  ~TForm() override;

  TFormBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TFormBorderStyle style);
  TBorderIcons BorderIcons() const { return border_icons_; }
  void SetBorderIcons(TBorderIcons icons);
  TFormStyle FormStyle() const { return form_style_; }
  void SetFormStyle(TFormStyle style);
  TPosition Position = poDesigned;
  TControl* ActiveControl() const;
  void SetActiveControl(TControl* control);
  TModalResult ModalResult = mrNone;

  void SetClientWidth(int width) { SetWidth(width); }
  void SetClientHeight(int height) { SetHeight(height); }

  void Show();
  void Hide() { hide(); }
  void Close();
  TModalResult ShowModal();

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  // Builds the components of a stored form onto this form (root object's properties included).
  // Raises EFormError with the line of the fault; then OnCreate runs.
  void ReadStoredForm(std::string_view text);

  // The class name the stored form's root object must carry ("object Form1: TForm1").
  const std::string& FormClassName() const { return form_class_name_; }

  // Components read from the stored form, by name (case-insensitive, as component names are).
  const ComponentRef* FindComponent(const std::string& name) const;
  template <class T>
  T* FindComponentAs(const std::string& name) const {
    const ComponentRef* ref = FindComponent(name);
    return ref ? ref->As<T>() : nullptr;
  }
  const std::vector<ComponentRef>& Components() const { return components_; }

  // Keeps a component that is not a widget alive as long as the form.
  void Own(std::shared_ptr<void> component) { owned_.push_back(std::move(component)); }
  void AddComponent(const ComponentRef& ref) { components_.push_back(ref); }

  // An event handler by name, as the stored form binds it; nullptr when none is registered.
  const std::any* FindHandler(const std::string& name) const;
  // Puts a component into the form field of its name; false when that field cannot hold it.
  bool BindField(const ComponentRef& ref) const;

 protected:
  void SetFormClassName(const std::string& name) { form_class_name_ = name; }
  // A form class names the handlers its stored form may bind: Handler("Button1Click", this,
  // &TForm1::Button1Click). The handler's signature must be the event's.
  template <class C, class R, class... A>
  void Handler(const std::string& name, C* self, R (C::*method)(A...)) {
    handlers_[name] = std::function<R(A...)>(
        [self, method](A... args) -> R { return (self->*method)(std::forward<A>(args)...); });
  }
  // ... and the fields that receive components by name: Field("Button1", Button1).
  template <class T>
  void Field(const std::string& name, T*& slot) {
    fields_[name] = [&slot](const ComponentRef& ref) -> bool {
      slot = ref.As<T>();
      return slot != nullptr;
    };
  }

  void Paint() override;
  void CaptionChanged() override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ApplyWindowFlags();
  void PlaceOnScreen();

  std::string form_class_name_ = "TForm";
  TFormBorderStyle border_style_ = bsSizeable;
  TBorderIcons border_icons_ = {biSystemMenu, biMinimize, biMaximize};
  TFormStyle form_style_ = fsNormal;
  bool placed_ = false;
  std::vector<std::shared_ptr<void>> owned_;
  std::vector<ComponentRef> components_;
  std::map<std::string, std::any> handlers_;
  std::map<std::string, std::function<bool(const ComponentRef&)>> fields_;
};

class TScreen {
 public:
  // The form that has the focus, else the last form shown that is still visible.
  TForm* ActiveForm() const;
  int Width() const;
  int Height() const;

 private:
  friend class TForm;
  std::vector<TForm*> forms_;  // in the order they were shown
};

inline TScreen Screen;

// System metrics that windows sizing themselves need; fixed, so every machine lays out alike.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
int GetSystemMetrics(int index);

}  // namespace sorvel
