#include "tests/support/scripted_seam.h"
