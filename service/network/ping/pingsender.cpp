#include "service/network/ping/pingsender.h"
