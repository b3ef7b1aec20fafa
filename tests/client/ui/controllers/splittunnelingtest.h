#pragma once

#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "desktopurlrecorder.h"
#include "splittunnelingfixture.h"
#include "tests/support/fixtureunavailable.h"

// The common ground of the list tests: a started fixture per test function,
// a folder for the test's files, and no file manager opened by a save.
class SplitTunnelingTest : public QObject
{
    Q_OBJECT

protected:
    std::unique_ptr<SplitTunnelingFixture> f;
    QTemporaryDir m_files;
    DesktopUrlRecorder m_desktop;

private slots:
    void init()
    {
        f = std::make_unique<SplitTunnelingFixture>();
        if (!f->settings.available())
            KY_FIXTURE_UNAVAILABLE(f->settings.unavailableReason());
        f->start();
    }
    void cleanup() { f.reset(); }
};
