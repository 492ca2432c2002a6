#include "analysis/LCFRefData.h"
