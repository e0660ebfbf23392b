#include "package/zipwriter.h"
