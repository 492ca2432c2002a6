#include "analysis/ElemData.h"
