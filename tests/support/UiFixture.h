#pragma once

// Transitional: the interface helpers now live in support/UiWindow.h.
#include "UiWindow.h"
