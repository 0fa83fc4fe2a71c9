#include "util/GetVersionInfo.h"
