#include "vcl/layout/LayoutLoader.h"

#include <strings.h>

#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <cctype>

#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/layout/LayoutParser.h"
#include "vcl/layout/LayoutValues.h"

namespace vcl::layout {
namespace {

const QString kLayoutRoot = QStringLiteral(":/layouts");

std::string Lower(std::string s) {
    // The parameter is an unsigned char because tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool SameName(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string ClassName(const TComponent& c) {
    if (dynamic_cast<const TForm*>(&c)) return "TForm";
    if (dynamic_cast<const TPanel*>(&c)) return "TPanel";
    if (dynamic_cast<const TImage*>(&c)) return "TImage";
    if (dynamic_cast<const TButton*>(&c)) return "TButton";
    return "TComponent";
}

// The components a layout can create, by class name.
TControl* CreateComponent(const std::string& className, TComponent* owner) {
    if (SameName(className, "TPanel")) return new TPanel(owner);
    if (SameName(className, "TImage")) return new TImage(owner);
    if (SameName(className, "TButton")) return new TButton(owner);
    return nullptr;
}

}  // namespace

// The first match in the iterator's order wins and ends the search. A file that cannot be opened
// is passed over, so it can only show up as the final "no stored layout" error.
void LoadLayout(TForm& form, const std::string& className,
                const std::vector<TFormMethod>& methods) {
    QDirIterator it(kLayoutRoot, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray data = file.readAll();
        // This views the bytes of data without copying them, so data must live until Parse has
        // returned. The parsed tree holds its own strings.
        const std::string_view text(data.constData(), static_cast<std::size_t>(data.size()));
        // TopClass gives an empty string for a file that does not start like a layout, so pictures
        // can lie in the same folder. It reads only the first tokens; a syntax error further down
        // is reported by Parse.
        if (!SameName(TopClass(text), className)) continue;
        Builder(form, methods, path.toStdString())
            .Build(Parse(text, path.toStdString()), className);
        return;
    }
    throw EResNotFound("no stored layout for class " + className + " under " +
                       kLayoutRoot.toStdString() + "/");
}

Builder::Builder(TForm& form, const std::vector<TFormMethod>& methods, std::string source)
    : form_(form), methods_(methods), source_(std::move(source)) {}

void Builder::Fail(int line, const std::string& message) const {
    throw EResNotFound("layout " + source_ + ", line " + std::to_string(line) + ": " + message);
}

void Builder::Build(const Object& top, const std::string& className) {
    if (!SameName(top.className, className))
        Fail(top.line, "the top object is of class " + top.className + ", not " + className);
    form_.SetName(top.name);
    ApplyProperties(form_, top);
    CreateChildren(form_, top);
}

void Builder::CreateChildren(TControl& parent, const Object& object) {
    for (const Object& child : object.children) {
        auto* parentWindow = dynamic_cast<TWinControl*>(&parent);
        if (parentWindow == nullptr)
            Fail(child.line,
                 object.name + " (" + ClassName(parent) + ") cannot contain " + child.name);
        if (form_.FindComponent(child.name) != nullptr || SameName(child.name, form_.GetName()))
            Fail(child.line, "a second component named " + child.name);
        TControl* control = CreateComponent(child.className, &form_);
        if (control == nullptr)
            Fail(child.line, "unknown class " + child.className + " of " + child.name);
        control->SetName(child.name);
        control->SetParent(parentWindow);
        ApplyProperties(*control, child);
        CreateChildren(*control, child);
    }
}

void Builder::ApplyProperties(TComponent& component, const Object& object) {
    for (const Property& property : object.properties) ApplyProperty(component, property);
    auto* control = dynamic_cast<TControl*>(&component);
    if (control != nullptr && !control->ParentFont) control->FontAssigned();
}

void Builder::ApplyProperty(TComponent& component, const Property& property) {
    const std::string key = Lower(property.name);
    const ValueReader read(property, [this](int line, const std::string& m) { Fail(line, m); });

    if (key == "left" || key == "top" || key == "width" || key == "height") {
        auto* control = dynamic_cast<TControl*>(&component);
        if (control == nullptr) Fail(property.line, "unknown property " + property.name);
        const int v = read.Integer();
        if (key == "left") control->SetLeft(v);
        if (key == "top") control->SetTop(v);
        if (key == "width") control->SetWidth(v);
        if (key == "height") control->SetHeight(v);
        return;
    }
    if (auto* control = dynamic_cast<TControl*>(&component);
        control != nullptr && ApplyControlProperty(*control, property, key))
        return;
    Fail(property.line, "unknown property " + property.name + " of " + ClassName(component));
}

bool Builder::ApplyControlProperty(TControl& control, const Property& property,
                                   const std::string& key) {
    const ValueReader read(property, [this](int line, const std::string& m) { Fail(line, m); });
    TFont& font = *control.GetFont();
    if (key == "caption") {
        control.SetCaption(read.String());
    } else if (key == "color") {
        control.SetColor(read.Color());
    } else if (key == "visible") {
        control.SetVisible(read.Boolean());
    } else if (key == "parentfont") {
        control.ParentFont = read.Boolean();
    } else if (key.starts_with("font.")) {
        control.ParentFont = false;
        if (key == "font.charset")
            font.Charset = read.Charset();
        else if (key == "font.color")
            font.Color = read.Color();
        else if (key == "font.height")
            font.Height = read.Integer();
        else if (key == "font.size")
            font.Height = -(read.Integer() * form_.PixelsPerInch + 36) / 72;
        else if (key == "font.name")
            font.Name = read.String();
        else if (key == "font.style")
            font.Style = read.FontStyles();
        else
            return false;
    } else if (auto* window = dynamic_cast<TWinControl*>(&control); window && key == "taborder") {
        window->SetTabOrder(read.Integer());
    } else if (&control == &form_) {
        return ApplyFormProperty(property, key);
    } else if (auto* button = dynamic_cast<TButton*>(&control); button && key == "onclick") {
        const auto& m = HandlerOf(property, false);
        button->OnClick = [form = &form_, handler = m.notify](TObject* s) { handler(form, s); };
    } else if (auto* panel = dynamic_cast<TPanel*>(&control); panel && key == "bevelouter") {
        panel->SetBevelOuter(read.BevelCut());
    } else if (auto* image = dynamic_cast<TImage*>(&control)) {
        if (key == "picture.resource") {
            const std::string path = kLayoutRoot.toStdString() + "/" + read.String();
            try {
                image->GetPicture()->LoadFromFile(path);
            } catch (const Exception& e) {
                Fail(property.line, "Picture.Resource: " + e.Message);
            }
        } else if (key == "stretch") {
            image->Stretch = read.Boolean();
        } else if (key == "center") {
            image->Center = read.Boolean();
        } else if (key == "autosize") {
            image->AutoSize = read.Boolean();
        } else {
            return false;
        }
        image->Invalidate();
    } else {
        return false;
    }
    return true;
}

bool Builder::ApplyFormProperty(const Property& property, const std::string& key) {
    const ValueReader read(property, [this](int line, const std::string& m) { Fail(line, m); });
    auto notify = [&](TNotifyEvent& event) {
        event = [form = &form_, handler = HandlerOf(property, false).notify](TObject* s) {
            handler(form, s);
        };
    };
    if (key == "oncreate") {
        notify(form_.OnCreate);
    } else if (key == "onshow") {
        notify(form_.OnShow);
    } else if (key == "onpaint") {
        notify(form_.OnPaint);
    } else if (key == "onclose") {
        form_.OnClose = [form = &form_, handler = HandlerOf(property, true).close](
                            TObject* s, TCloseAction& action) { handler(form, s, action); };
    } else if (key == "oldcreateorder") {
        form_.OldCreateOrder = read.Boolean();
    } else if (key == "pixelsperinch") {
        form_.PixelsPerInch = read.Integer();
    } else if (key == "textheight") {
        form_.TextHeight = read.Integer();
    } else if (key == "doublebuffered") {
        form_.DoubleBuffered = read.Boolean();
    } else {
        return false;
    }
    return true;
}

const TFormMethod& Builder::HandlerOf(const Property& property, bool close) const {
    if (property.value.kind != Value::Kind::Identifier)
        Fail(property.line, property.name + " needs the name of a handler");
    const std::string& name = property.value.text;
    auto it = std::find_if(methods_.begin(), methods_.end(),
                           [&](const TFormMethod& m) { return SameName(m.name, name); });
    if (it == methods_.end())
        Fail(property.line, property.name + " = " + name + ": the form has no handler " + name);
    if (close ? !it->close : !it->notify)
        Fail(property.line,
             property.name + " = " + name + ": " + name +
                 (close ? " does not take (Sender, Action)" : " does not take (Sender)"));
    return *it;
}

}  // namespace vcl::layout
