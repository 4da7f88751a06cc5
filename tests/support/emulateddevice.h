#ifndef EMULATEDDEVICE_H
#define EMULATEDDEVICE_H

// Header only: it needs the program's classes, which the fixture library
// does not link; only tests that link the program include it.

#include "analyzer.h"
#include "deviceclient.h"
#include "deviceipparams.h"
#include "digitizeremulator.h"
#include "executionstatus.h"
#include "params.h"
#include "sharedobjects.h"
#include "storageparams.h"
#include "tempworkspace.h"

#include <QHostAddress>

// The program's singletons around a loopback digitizer emulator: one Params
// (base folder in a fresh workspace), the execution status ("Idle"), the
// analyser and a device client whose connection target is the emulator, all
// published in
// SharedObjects. Set up once per test object (setUp() in initTestCase(),
// tearDown() in cleanupTestCase()); the client has not talked to the device
// yet, connect() does that.
class EmulatedDevice
{
public:
    bool setUp()
    {
        if (!workspace.isValid() || !emulator.start())
            return false;
        params = new Params;
        params->storageParams->baseDir = workspace.path();
        pointTargetAtEmulator();
        status = new ExecutionStatus;
        analyzer = new Analyzer;
        client = new DeviceClient(params);
        SharedObjects::params = params;
        SharedObjects::executionStatus = status;
        SharedObjects::analyzer = analyzer;
        SharedObjects::deviceClient = client;
        return true;
    }

    void tearDown()
    {
        SharedObjects::deviceClient = nullptr;
        SharedObjects::analyzer = nullptr;
        SharedObjects::executionStatus = nullptr;
        SharedObjects::params = nullptr;
        delete client;
        client = nullptr;
        delete analyzer;
        analyzer = nullptr;
        delete status;
        status = nullptr;
        delete params;
        params = nullptr;
        emulator.stop();
    }

    void pointTargetAtEmulator()
    {
        params->targetIPParams->ip = QHostAddress(QHostAddress::LocalHost).toIPv4Address();
        params->targetIPParams->udpPort = emulator.udpPort();
        params->targetIPParams->tcpPort = emulator.tcpPort();
    }

    // Reads the device at the connection target (and writes and reads back
    // the trigger settings), as the main window does at start-up.
    bool connect() { return client->connectToDevice(); }

    TempWorkspace workspace;
    DigitizerEmulator emulator;
    Params *params = nullptr;
    ExecutionStatus *status = nullptr;
    Analyzer *analyzer = nullptr;
    DeviceClient *client = nullptr;
};

#endif // EMULATEDDEVICE_H
