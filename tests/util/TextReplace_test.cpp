#include "util/TextReplace.h"
