// Push buttons.
#pragma once

#include "vcl/Controls.h"

class TButton : public TWinControl {
  public:
    explicit TButton(TComponent* AOwner);

    TNotifyEvent OnClick;
    void Click();  // as if pressed: fires OnClick

  protected:
    void CaptionChanged() override;
};
