#include "package/zipreader.h"
