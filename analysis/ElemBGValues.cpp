#include "analysis/ElemBGValues.h"
