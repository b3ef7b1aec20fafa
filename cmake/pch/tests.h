// The shared headers plus the parts of Qt Test every test includes, compiled
// once and shared by every test. qtest.h itself is left out: it changes with
// the Qt modules a test links (GUI, widgets, network).
#include "common.h"

#include <QtTest/qbenchmark.h>
#include <QtTest/qsignalspy.h>
#include <QtTest/qtestcase.h>
#include <QtTest/qtesteventloop.h>
