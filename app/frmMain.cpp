/*
 * Moves one camera object between two images and draws a crosshair over a picture. Showing the
 * form starts the preview on the first image, and the first two buttons restart it on the image of
 * their choice; the third button draws on the still image. The handlers share the single m_Cam, so
 * the buttons close the running preview before they set up the next.
 */
#include "app/frmMain.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner)
    : TForm(Owner, "TForm1",
            {Method("FormCreate", &TForm1::FormCreate), Method("FormShow", &TForm1::FormShow),
             Method("FormPaint", &TForm1::FormPaint), Method("FormClose", &TForm1::FormClose),
             Method("Button1Click", &TForm1::Button1Click),
             Method("Button2Click", &TForm1::Button2Click),
             Method("Button3Click", &TForm1::Button3Click)}) {
    DoubleBuffered = true;
}

// The camera object goes with the window; FormClose has closed it already.
TForm1::~TForm1() = default;

void TForm1::FormCreate(TObject*) {
    m_Cam.InitFrame(Image1, pf24bit, 640, 480);
}

void TForm1::FormShow(TObject*) {
    m_Cam.StartPreview(Image1, 0, 349, 219, Panel_CCD1);
}

void TForm1::FormClose(TObject*, TCloseAction&) {
    m_Cam.Close();
}

void TForm1::Button1Click(TObject*) {
    m_Cam.Close();
    m_Cam.InitFrame(Image1, pf24bit, 640, 480);
    m_Cam.StartPreview(Image1, 0, 349, 219, Panel_CCD1);
}

void TForm1::Button2Click(TObject*) {
    m_Cam.Close();
    m_Cam.InitFrame(Image2, pf24bit, 640, 480);
    m_Cam.StartPreview(Image2, 0, 349, 219, Panel_CCD2);
}

void TForm1::Button3Click(TObject*) {
    DrawCrosshair(Image4);
}

void TForm1::FormPaint(TObject*) {
    DrawCrosshair(Image1);
}

// A red dotted crosshair at the centre of the 349 x 219 preview area, in the target's own pixels.
void TForm1::DrawCrosshair(TImage* image) {
    TPen* pen = new TPen();
    pen->Style = psDot;
    pen->Color = CrosshairColor;
    pen->Width = 1;
    TCanvas* canvas = new TCanvas();
    // Borrowing the image's handle makes the temporary canvas draw onto that image.
    canvas->Handle = image->Canvas->Handle;
    canvas->Pen = pen;
    // Half of each side in whole pixels: 349 / 2 = 174 and 219 / 2 = 109.
    canvas->MoveTo(174, 0);
    canvas->LineTo(174, 219);
    canvas->MoveTo(0, 109);
    canvas->LineTo(349, 109);
    delete pen;
    delete canvas;
}
