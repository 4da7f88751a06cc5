// Stand-in for a local command server: announces its port as "UI port: N",
// serves the command protocol on 127.0.0.1 and exits as soon as "exit"
// arrives on standard input (no line end needed) or the input ends.
//
// Environment:
//   FAKECUISVR_PROMPT       prompt (default "cui> ")
//   FAKECUISVR_ANNOUNCE     announcement text, %1 = port (default "UI port: %1\n")
//   FAKECUISVR_RECORD       file that receives every byte of standard input
//                           and of the TCP requests, as they arrive
//   FAKECUISVR_IGNORE_EXIT  when set, "exit" is ignored (only the end of the
//                           input or a kill ends the program)
//   FAKECUISVR_ANNOUNCE_REST  more output, written (and flushed) when the
//                           first bytes arrive on standard input: the
//                           announcement in two pieces
#include "fakecuiserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    const QByteArray prompt = qEnvironmentVariableIsSet("FAKECUISVR_PROMPT") ? qgetenv("FAKECUISVR_PROMPT")
                                                                             : QByteArrayLiteral("cui> ");
    const bool ignoreExit = qEnvironmentVariableIsSet("FAKECUISVR_IGNORE_EXIT");

    QFile record(QString::fromLocal8Bit(qgetenv("FAKECUISVR_RECORD")));
    const bool recording
        = !record.fileName().isEmpty() && record.open(QIODevice::WriteOnly | QIODevice::Append);
    auto note = [&](const QByteArray &bytes) {
        if (recording) {
            record.write(bytes);
            record.flush();
        }
    };

    FakeCuiServer server(prompt);
    if (!server.listen()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 2;
    }
    QObject::connect(&server, &FakeCuiServer::requestReceived, &app,
                     [&](const QByteArray &request) { note("tcp:" + request); });

    QByteArray announceRest = qgetenv("FAKECUISVR_ANNOUNCE_REST");
    QByteArray input;
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, &app, [&]() {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            stdinNotifier.setEnabled(false);
            note("stdin:<end>");
            app.quit();
            return;
        }
        input.append(buffer, int(n));
        note("stdin:" + QByteArray(buffer, int(n)));
        if (!announceRest.isEmpty()) {
            std::fwrite(announceRest.constData(), 1, size_t(announceRest.size()), stdout);
            std::fflush(stdout);
            announceRest.clear();
        }
        if (!ignoreExit && input.contains("exit"))
            app.quit();
    });

    const QString announce = qEnvironmentVariableIsSet("FAKECUISVR_ANNOUNCE")
        ? QString::fromLocal8Bit(qgetenv("FAKECUISVR_ANNOUNCE"))
        : QStringLiteral("UI port: %1\n");
    const QByteArray text = announce.arg(server.port()).toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);

    return app.exec();
}
