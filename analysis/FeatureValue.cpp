#include "analysis/FeatureValue.h"
