// Stands in for the digitizer on 127.0.0.1 so the program can be tried
// without hardware: point the connection at 127.0.0.1 and the printed ports.
// Its events come from ChargeLineEvents: two charge lines over a falling
// background, the same events again for the same seed.
#include "digitizeremulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

namespace {

// Accepts only decimal text from 0 to 65535 and writes *port only on success, so on failure the
// caller's value stays as it was. For example, "70000" parses but exceeds the range and gives
// false, while "-1" is already rejected by toUInt.
bool parsePort(const QString &text, quint16 *port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value > 65535)
        return false;
    *port = quint16(value);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("digitizer-emulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Loopback digitizer: register protocol over UDP and event stream over TCP on 127.0.0.1."));
    parser.addHelpOption();
    // Both port options default to "0", which the option text describes as any free port, so the
    // emulator can run without arguments.
    const QCommandLineOption udpOption(
        QStringLiteral("udp-port"), QStringLiteral("UDP port of the register protocol (0: any free port)."),
        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption tcpOption(QStringLiteral("tcp-port"),
                                       QStringLiteral("TCP port of the event stream (0: any free port)."),
                                       QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption rateOption(QStringLiteral("rate"),
                                        QStringLiteral("Events per second (0: as fast as they are read)."),
                                        QStringLiteral("events/s"), QStringLiteral("100"));
    const QCommandLineOption seedOption(
        QStringLiteral("seed"),
        QStringLiteral(
            "Seed of the events' random spectrum; the same seed gives the same events in every run."),
        QStringLiteral("n"), QStringLiteral("1"));
    parser.addOptions({ udpOption, tcpOption, rateOption, seedOption });
    // QCommandLineParser::process prints help or an error for unknown options and ends the process
    // itself, so the checks below only see parsed values.
    parser.process(app);

    QTextStream err(stderr);
    quint16 udpPort = 0;
    quint16 tcpPort = 0;
    // Bad arguments exit with status 2, while a failure to bind exits with 1, so a caller can tell
    // a usage error from busy ports.
    if (!parsePort(parser.value(udpOption), &udpPort) || !parsePort(parser.value(tcpOption), &tcpPort)) {
        err << "digitizer-emulator: a port must be a number from 0 to 65535\n";
        return 2;
    }
    bool rateOk = false;
    const double rate = parser.value(rateOption).toDouble(&rateOk);
    // Written as !(rate >= 0.0) so that a NaN, for which every comparison is false, is rejected
    // along with negative values.
    if (!rateOk || !(rate >= 0.0) || rate > 1e6) {
        err << "digitizer-emulator: the rate must be a number from 0 to 1000000\n";
        return 2;
    }

    bool seedOk = false;
    // toUInt fails for negative text and for values above 4294967295, which is the range the
    // message states.
    const quint32 seed = parser.value(seedOption).toUInt(&seedOk);
    if (!seedOk) {
        err << "digitizer-emulator: the seed must be a number from 0 to 4294967295\n";
        return 2;
    }

    DigitizerEmulator emulator;
    emulator.setRate(rate);
    emulator.setSpectrum(seed);
    // The rate and the spectrum seed are handed over before start, and start reports whether both
    // ports could be bound.
    if (!emulator.start(udpPort, tcpPort)) {
        err << "digitizer-emulator: cannot bind 127.0.0.1 on the requested ports\n";
        return 1;
    }
    QTextStream out(stdout);
    // The printed ports are the ones the emulator reports after start, so a request for 0 prints
    // the port that was actually taken.
    out << "Digitizer emulator on 127.0.0.1, UDP port " << emulator.udpPort() << ", TCP port "
        << emulator.tcpPort() << Qt::endl;
    // out is captured by reference, which holds because it lives in main until app.exec() returns.
    QObject::connect(&emulator, &DigitizerEmulator::acquisitionChanged, &app, [&out](bool running) {
        out << (running ? "Acquisition started" : "Acquisition stopped") << Qt::endl;
    });
    // Nothing in main quits the event loop, so the emulator runs until the process is ended from
    // outside.
    return app.exec();
}
