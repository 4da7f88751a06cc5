#ifndef PARAMSWORKSPACE_H
#define PARAMSWORKSPACE_H

// Header only: it needs the program's classes, which the fixture library
// does not link; only tests that link the program include it.

#include "params.h"
#include "sharedobjects.h"
#include "storageparams.h"
#include "tempworkspace.h"

// For tests of what is kept under the storage base folder: one Params for
// the whole run, published as the shared one, and a fresh empty workspace as
// the base folder for every test. A test object derives from it and calls
// publishParams() in initTestCase(), QVERIFY(renewWorkspace()) in init() and
// withdrawParams() in cleanupTestCase().
class ParamsWorkspace
{
protected:
    void publishParams()
    {
        params = new Params;
        SharedObjects::params = params;
    }

    bool renewWorkspace()
    {
        delete ws;
        ws = new TempWorkspace;
        if (!ws->isValid())
            return false;
        params->storageParams->baseDir = ws->path();
        return true;
    }

    void withdrawParams()
    {
        SharedObjects::params = nullptr;
        delete params;
        params = nullptr;
        delete ws;
        ws = nullptr;
    }

    TempWorkspace *ws = nullptr;
    Params *params = nullptr;
};

#endif // PARAMSWORKSPACE_H
