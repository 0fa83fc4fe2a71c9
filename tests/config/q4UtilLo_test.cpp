#include "config/q4UtilLo.h"
