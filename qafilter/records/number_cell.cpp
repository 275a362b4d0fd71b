#include "filter/instance.h"
