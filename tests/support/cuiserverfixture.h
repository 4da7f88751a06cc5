#ifndef CUISERVERFIXTURE_H
#define CUISERVERFIXTURE_H

// Header only, for tests that link the library: the support library itself
// does not.

#include "cuisvrsession.h"
#include "fakecuiserver.h"

#include <QByteArray>

#include <memory>

// A fake command server on loopback and an idle session that names it, for
// the dialogs that open a session of their own from the host, port and
// prompt of a given one.
struct CuiServerFixture
{
    static const QByteArray &prompt()
    {
        static const QByteArray p = QByteArrayLiteral("cui> ");
        return p;
    }

    bool start()
    {
        fake = std::make_unique<FakeCuiServer>(prompt());
        if (!fake->listen())
            return false;
        given
            = std::make_unique<CuiSvrSession>(QStringLiteral("127.0.0.1"), fake->port(), &prompt(), nullptr);
        return true;
    }

    void stop()
    {
        given.reset();
        fake.reset();
    }

    std::unique_ptr<FakeCuiServer> fake;
    std::unique_ptr<CuiSvrSession> given;
};

#endif // CUISERVERFIXTURE_H
