#include "NullDesktop.h"
