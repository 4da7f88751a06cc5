// Command-server text: replies split into "--" sections and name/value
// lines, the "stat" and "setting" replies, value look-ups, and the local
// server's output lines with its port announcement. However the output is
// cut into reads, the port found is the one the whole output gives.

#include "cuisvr.h"
#include "cuisvrcmd.h"
#include "cuisvrcmds.h"
#include "fuzzsupport.h"

#include <QList>
#include <QMap>

namespace {

// Re-exports protected members of CuiSvr as public so the fuzzer can call its static parsing
// helpers and read NO_PORT_LINE directly.
class Controller : public CuiSvr
{
public:
    using CuiSvr::IsSingleLine;
    using CuiSvr::LocalWorkingDirectory;
    using CuiSvr::NO_PORT_LINE;
    using CuiSvr::TakePortAnnouncement;
};

// Splits the reply into "--" sections and each section into a name/value map, checking that no
// name holds a newline; the stat and setting commands then parse the same bytes, with their
// results ignored.
void replies(const QByteArray &reply, const QString &key, const QString &separator)
{
    const QString text = QString::fromUtf8(reply);
    QMap<QString, QList<QString>> sections;
    CuiSvrCmd::devideByKey(text, sections);
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        QMap<QString, QString> map;
        CuiSvrCmd::makeNameValueMap(it.value(), map);
        for (auto v = map.cbegin(); v != map.cend(); ++v)
            FUZZ_CHECK(!v.key().contains(QLatin1Char('\n')));
    }
    CuiSvrCmdStat stat;
    stat.onReply(reply);
    stat.GetValue(key);
    stat.getValue(text, key, separator);
    CuiSvrCmdSetting setting;
    setting.onReply(reply);
    setting.GetValue(key);
    setting.getValue(text, key, separator);
}

void portLines(const QByteArray &output, fuzz::Input &cuts)
{
    QByteArray whole;
    // One call on the whole output gives the port that every way of cutting it must reproduce.
    const int expected = Controller::TakePortAnnouncement(whole, output);
    FUZZ_CHECK(expected >= Controller::NO_PORT_LINE && expected <= 65535);

    // Pending carries an unfinished line from one read to the next, so it must never hold a
    // newline or grow past the output.
    QByteArray pending;
    int found = Controller::NO_PORT_LINE;
    qsizetype at = 0;
    while (at < output.size() && found < 0) {
        // Pieces run from 1 to 64 bytes, e.g. a cut byte of 200 gives 1 + 200 % 64 = 9.
        const qsizetype piece = 1 + cuts.byte() % 64;
        found = Controller::TakePortAnnouncement(pending, output.mid(at, piece));
        at += piece;
        FUZZ_CHECK(pending.size() <= output.size());
        FUZZ_CHECK(!pending.contains('\n'));
    }
    // With no port in the whole output, no cutting may invent one.
    if (expected >= 0)
        FUZZ_CHECK(found == expected);
    else
        FUZZ_CHECK(found < 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (fuzz::setUp(), true);
    Q_UNUSED(ready);
    fuzz::Input in(data, size);
    const int kind = in.byte() % 3;
    if (kind == 0) {
        // Key takes up to 15 bytes and separator up to 3, chosen by the next input bytes.
        const QString key = QString::fromUtf8(in.bytes(in.byte() % 16));
        const QString separator = QString::fromUtf8(in.bytes(in.byte() % 4));
        replies(in.rest(), key, separator);
    } else if (kind == 1) {
        const QByteArray output = in.bytes(in.intIn(0, 4096));
        portLines(output, in);
    } else {
        const QString text = QString::fromUtf8(in.rest());
        Controller::IsSingleLine(text);
        const QString dir = Controller::LocalWorkingDirectory(text);
        FUZZ_CHECK(dir.isEmpty() || dir.endsWith(QLatin1Char('\\')) || dir.endsWith(QLatin1Char('/')));
    }
    return 0;
}
