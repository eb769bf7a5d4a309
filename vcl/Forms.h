// Forms, their stored layouts and event handlers, and the application object.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "vcl/Controls.h"
#include "vcl/SysUtils.h"

class QApplication;
class TForm;

namespace vcl {
class FormWidget;
}

// A handler of the form class, found by name when the stored layout binds an event to it.
struct TFormMethod {
    std::string name;
    std::function<void(TForm*, TObject*)> notify;                // TNotifyEvent handlers
    std::function<void(TForm*, TObject*, TCloseAction&)> close;  // TCloseEvent handlers
};

template <class F>
TFormMethod Method(std::string name, void (F::*m)(TObject*)) {
    return {std::move(name), [m](TForm* f, TObject* s) { (static_cast<F*>(f)->*m)(s); }, {}};
}
template <class F>
TFormMethod Method(std::string name, void (F::*m)(TObject*, TCloseAction&)) {
    return {std::move(name), {}, [m](TForm* f, TObject* s, TCloseAction& a) {
                (static_cast<F*>(f)->*m)(s, a);
            }};
}

class TForm : public TWinControl {
  public:
    // Loads the layout stored for className (the resource under :/layouts/ whose top object has
    // that class), creates its components, owned by this form, and binds its events to methods.
    // Throws EResNotFound when there is no such layout, it cannot be read, or it names a class,
    // property or handler that does not exist.
    TForm(TComponent* AOwner, const std::string& className, std::vector<TFormMethod> methods);
    // A form with no stored layout.
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnPaint;
    TCloseEvent OnClose;

    bool DoubleBuffered = false;
    bool OldCreateOrder = false;
    int PixelsPerInch = 96;
    int TextHeight = 13;

    // Shows the window; OnShow follows from the event loop (Application->ProcessMessages).
    void Show();
    void Hide();
    // Asks OnClose; unless it sets caNone the form hides, and closing the main form ends Run.
    void Close();
    // Fires OnCreate; the application calls it once the form's constructor has returned.
    void DoCreate();

    TCanvas* GetCanvas() const;
    vcl::ReadOnlyProperty<TForm, TCanvas*, &TForm::GetCanvas> Canvas{this};

    // The component of that name created from the layout, cast to T; throws EResNotFound when there
    // is none of that class. For member initialisers of derived forms.
    template <class T>
    T* Field(const std::string& name) const {
        T* c = dynamic_cast<T*>(FindComponent(name));
        if (c == nullptr) throw EResNotFound("layout has no component " + name);
        return c;
    }

  protected:
    void CaptionChanged() override;

  private:
    friend class vcl::FormWidget;
    friend class TControl;
    void Init();  // the part both constructors share

    // What a close request does: runs OnClose and acts on its action; false when the form stays.
    bool CloseRequested();
    void Paint();
    void SetOuterBounds(int left, int top, int width, int height);

    vcl::FormWidget* formWidget_;
    std::unique_ptr<TCanvas> canvas_;
    bool showPending_ = false;
};

class TApplication : public TComponent {
  public:
    TApplication();
    ~TApplication() override;

    // Creates the Qt application with the command line given to vcl::SetCommandLine. When the
    // window system cannot be opened (no display), prints one line and ends the process, status 1.
    void Initialize();
    // Creates a form of class T owned by the application, stores it in reference, then fires its
    // OnCreate. The first form created becomes the main form.
    template <class T>
    void CreateForm(T*& reference) {
        reference = new T(this);
        FormCreated(reference);
    }
    // Shows the main form and runs the message loop until the main form closes.
    void Run();
    void Terminate();
    void ProcessMessages();
    // Shows the exception's message in a modal box with the application's title.
    void ShowException(const Exception* e);
    // A modal box with text and caption (UTF-8); returns when dismissed (IDOK, IDCANCEL).
    int MessageBox(const char* text, const char* caption, int flags);

    TForm* GetMainForm() const { return mainForm_; }
    vcl::ReadOnlyProperty<TApplication, TForm*, &TApplication::GetMainForm> MainForm{this};
    std::string Title = "ccdview";

  private:
    friend class TForm;
    void FormCreated(TForm* form);
    void FormDestroyed(TForm* form);

    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool running_ = false;
    std::unique_ptr<QApplication> qtApplication_;
};

// The application object; exists from program start.
extern TApplication* Application;

namespace vcl {
// The program's command line, as the system hands it over; Application->Initialize passes it to Qt
// (-platform, -display ...). Both stay valid for the life of the process.
void SetCommandLine(int argc, char** argv);
}  // namespace vcl
