/*
 * Hands the handlers to the base form by name and has each one count or store its calls for a test
 * to read.
 */
#include "tests/vcl/TestForm.h"

TTestForm::TTestForm(TComponent* Owner)
    : TForm(Owner, "TTestForm",
            {Method("FormCreate", &TTestForm::FormCreate), Method("FormShow", &TTestForm::FormShow),
             Method("FormPaint", &TTestForm::FormPaint), Method("FormClose", &TTestForm::FormClose),
             Method("Button1Click", &TTestForm::Button1Click)}) {
    constructed = true;
}

void TTestForm::FormCreate(TObject*) {
    // The constructor's body sets the flag, so this stays false if FormCreate runs before that
    // body.
    constructedBeforeCreate = constructed;
    ++creates;
}

void TTestForm::FormShow(TObject*) {
    ++shows;
}

void TTestForm::FormPaint(TObject*) {
    ++paints;
    if (onPaint) onPaint();
}

void TTestForm::FormClose(TObject*, TCloseAction& Action) {
    ++closes;
    Action = closeAction;
}

void TTestForm::Button1Click(TObject* Sender) {
    clicks.push_back(Sender);
}
