#include "capture/Ccdcam.h"
