// A form built from the test layout (layouts/TestForm.layout), recording what its handlers see.
#pragma once

#include <functional>
#include <vector>

#include "vcl/Vcl.h"

class TTestForm : public TForm {
  public:
    TPanel* Panel1 = Field<TPanel>("Panel1");
    TImage* Image1 = Field<TImage>("Image1");
    TPanel* Panel2 = Field<TPanel>("Panel2");
    TImage* Image2 = Field<TImage>("Image2");
    TButton* Button1 = Field<TButton>("Button1");
    TButton* Button2 = Field<TButton>("Button2");

    explicit TTestForm(TComponent* Owner);

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormPaint(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void Button1Click(TObject* Sender);

    bool constructed = false;
    bool constructedBeforeCreate = false;
    int creates = 0;
    int shows = 0;
    int paints = 0;
    int closes = 0;
    TCloseAction closeAction = caHide;  // what FormClose answers
    std::vector<TObject*> clicks;
    std::function<void()> onPaint;  // extra drawing of a test, run by FormPaint
};
