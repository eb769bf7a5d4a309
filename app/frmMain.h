// The main window: two preview panels, the buttons that move the live picture between them, and the
// still photograph.
#pragma once

#include "capture/Ccdcam.h"
#include "vcl/Vcl.h"

class TForm1 : public TForm {
  public:
    // These initialisers run after the TForm constructor and before this class's constructor body.
    TPanel* Panel_CCD1 = Field<TPanel>("Panel_CCD1");
    TImage* Image1 = Field<TImage>("Image1");
    TPanel* Panel_CCD2 = Field<TPanel>("Panel_CCD2");
    TImage* Image2 = Field<TImage>("Image2");
    TButton* Button1 = Field<TButton>("Button1");
    TButton* Button2 = Field<TButton>("Button2");
    TButton* Button3 = Field<TButton>("Button3");
    TPanel* Panel1 = Field<TPanel>("Panel1");
    TImage* Image4 = Field<TImage>("Image4");

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormPaint(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Button3Click(TObject* Sender);

    explicit TForm1(TComponent* Owner);
    ~TForm1() override;

    // The reference is good only as long as the form lives.
    CCCDCam& Camera() { return m_Cam; }

    // The crosshair's pen colour (the tests look for it in the images).
    static constexpr TColor CrosshairColor = clRed;

  private:
    void DrawCrosshair(TImage* image);

    // Declared last, so it is destroyed first, before the TForm part of the window.
    CCCDCam m_Cam;
};

extern TForm1* Form1;
