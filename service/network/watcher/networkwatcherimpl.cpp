#include "service/network/watcher/networkwatcherimpl.h"
