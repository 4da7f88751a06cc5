#ifndef CUISERVERFIXTURE_H
#define CUISERVERFIXTURE_H

// Header only, for tests that link the library: the support library itself
// does not.

#include "cuisvrsession.h"
#include "fakecuiserver.h"
#include "nextmodal.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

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
        guard = std::make_unique<UnansweredModalGuard>();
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
        guard.reset();
    }

    std::unique_ptr<FakeCuiServer> fake;
    std::unique_ptr<CuiSvrSession> given;
    std::unique_ptr<UnansweredModalGuard> guard;
};

// The fake server and the self-deleting dialogs a test opens on it; those
// still open at the end are deleted with the server stopped after them.
template<class Dialog> struct ServerDialogs
{
    CuiServerFixture m_server;
    QList<QPointer<Dialog>> m_dialogs;

    Dialog *shown(Dialog *d)
    {
        m_dialogs << d;
        d->show();
        return d;
    }

    void closeAll()
    {
        for (const QPointer<Dialog> &d : std::as_const(m_dialogs))
            delete d.data();
        m_dialogs.clear();
        m_server.stop();
    }
};

#endif // CUISERVERFIXTURE_H
