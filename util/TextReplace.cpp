// Placeholder until the replacement routines land.
#include "util/TextReplace.h"
