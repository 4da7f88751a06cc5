// CuiSvr: the settings store, readout addresses, base path and the download
// of settings to the server.
#include "cuisvr.h"

#include "cuisvrtrace.h"

#include <QMutexLocker>

#include <exception>

namespace {
const char *boolText(bool b)
{
    return b ? "true" : "false";
}
} // namespace

// CheckSettingKey is virtual, so a subclass decides what is accepted. A rejected pair leaves any
// earlier value of the key unchanged. Example: "tcp" with "80a" fails the number check, returns
// false, and the old port stays.
bool CuiSvr::SetSettingValue(const QString &key, const QString &value)
{
    CUI_BLOCKF("CuiSvr::SetSettingValue, key[%s] value[%s]", key.toUtf8().constData(),
               value.toUtf8().constData());
    QMutexLocker lock(&m_mutex);
    const bool accepted = CheckSettingKey(key, value);
    if (accepted)
        m_settings.insert(key, value);
    return accepted;
}

// The second argument is only the fallback for a missing key; a key stored with an empty value
// returns that empty value.
QString CuiSvr::GetSettingValue(const QString &key, const QString &value) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings.value(key, value);
}

// The number check applies only to the exact keys "tcp" and "vek", so indexed keys such as "tcp2"
// pass with any single-line text. toInt is signed, so "-5" is accepted.
bool CuiSvr::CheckSettingKey(const QString &key, const QString &value) const
{
    CUI_BLOCKF("CuiSvr::CheckSettingKey(key[%s], value[%s])", key.toUtf8().constData(),
               value.toUtf8().constData());
    CUI_BLOCK("CheckSettingKey");
    CUI_DEBUG() << "CuiSvr::CheckSettingKey ( " << key << ":" << value << ")";
    bool verdict = IsSingleLine(key) && IsSingleLine(value);
    if (verdict && (key == QLatin1String("tcp") || key == QLatin1String("vek"))) {
        bool ok = false;
        value.toInt(&ok, 10);
        verdict = ok;
    }
    if (!verdict)
        CUI_DBG("    return false");
    return verdict;
}

bool CuiSvr::SetReadoutAddress(QString &ip, unsigned int tcp, unsigned int vek)
{
    CUI_BLOCK("SetReadoutAddress");
    QMutexLocker lock(&m_mutex);
    try {
        SetSettingValue(QStringLiteral("ip"), ip);
        SetSettingValue(QStringLiteral("tcp"), QString::number(tcp));
        SetSettingValue(QStringLiteral("vek"), QString::number(vek));
        m_readoutAddress = ip + QLatin1Char(':') + QString::number(tcp);
        return true;
    } catch (...) {
        return false;
    }
}

// Index 3 writes "ip3", "tcp3" and "vek3". It shares m_readoutAddress with the plain overload, so
// the last call of either overload sets it.
bool CuiSvr::SetReadoutAddress(int index, QString &ip, unsigned int tcp, unsigned int vek)
{
    CUI_BLOCK("SetReadoutAddress");
    QMutexLocker lock(&m_mutex);
    try {
        const QString n = QString::number(index);
        SetSettingValue(QStringLiteral("ip") + n, ip);
        SetSettingValue(QStringLiteral("tcp") + n, QString::number(tcp));
        SetSettingValue(QStringLiteral("vek") + n, QString::number(vek));
        m_readoutAddress = ip + QLatin1Char(':') + QString::number(tcp);
        return true;
    } catch (...) {
        return false;
    }
}

namespace {
// Both texts must parse as unsigned decimal. A missing key reads as an empty string, which fails
// and gives false, while tcp and vek are still written.
bool readPorts(const QString &tcpText, const QString &vekText, unsigned int &tcp, unsigned int &vek)
{
    bool tcpOk = false;
    bool vekOk = false;
    tcp = tcpText.toUInt(&tcpOk, 10);
    vek = vekText.toUInt(&vekOk, 10);
    return tcpOk && vekOk;
}
} // namespace

// Each GetSettingValue locks on its own, so the three values are not read under a single lock.
bool CuiSvr::GetReadoutAddress(QString &ip, unsigned int &tcp, unsigned int &vek) const
{
    CUI_BLOCK("GetReadoutAddress");
    try {
        ip = GetSettingValue(QStringLiteral("ip"), QString());
        return readPorts(GetSettingValue(QStringLiteral("tcp"), QString()),
                         GetSettingValue(QStringLiteral("vek"), QString()), tcp, vek);
    } catch (...) {
        return false;
    }
}

bool CuiSvr::GetReadoutAddress(int index, QString &ip, unsigned int &tcp, unsigned int &vek) const
{
    CUI_BLOCK("GetReadoutAddress");
    try {
        const QString n = QString::number(index);
        ip = GetSettingValue(QStringLiteral("ip") + n, QString());
        return readPorts(GetSettingValue(QStringLiteral("tcp") + n, QString()),
                         GetSettingValue(QStringLiteral("vek") + n, QString()), tcp, vek);
    } catch (...) {
        return false;
    }
}

// The instance comes from the "inst" setting, empty when it is absent. Example: inst "2" and path
// "/data" with bInstance give "setting inst:2 basepath:/data", and otherwise "setting
// basepath:/data". The result is false on every path.
bool CuiSvr::SetBasePath(const QString &path, bool bInstance)
{
    CUI_BLOCK("SetBasePath");
    QMutexLocker lock(&m_mutex);
    const QString inst = m_settings.value(QStringLiteral("inst"));
    const QString cmd = bInstance
        ? QStringLiteral("setting inst:") + inst + QStringLiteral(" basepath:") + path
        : QStringLiteral("setting basepath:") + path;
    // Checked before anything is stored, so a refused path changes neither the store nor the
    // server.
    if (!IsSingleLine(cmd)) {
        CUI_ERR("base path or instance holds a line end or EOT; refused");
        return false;
    }
    // When IDLE, the path is only stored for later. In the connected and readout states it is also
    // sent through the "control" session and announced. In the other states, such as STARTING,
    // RUNNING or LOADING, nothing changes.
    switch (m_status) {
    case IDLE:
        SetSettingValue(QStringLiteral("basepath"), path);
        break;
    case SERVER_CONNECTED:
    case READOUT_CONNECTED:
    case READOUT_ERROR:
        SetSettingValue(QStringLiteral("basepath"), path);
        SendCmd(QStringLiteral("control"), QStringLiteral("settingBasePathCmd"), cmd, false);
        emit onBasePathChange(path);
        break;
    default:
        break;
    }
    return false;
}

// Queued commands go out on the next DownloadSettings, ahead of the setting lines it builds.
void CuiSvr::AddCommand(const QString &cmd)
{
    CUI_BLOCK("AddCommand");
    QMutexLocker lock(&m_mutex);
    m_commands.append(cmd);
}

// Batches up to five pairs per "setting " line, in the map's key order. Example: seven pairs give
// "setting a:1 b:2 c:3 d:4 e:5" and "setting f:6 g:7 " with a trailing space. Every queued command
// is sent as updateSettingCmd0, 1 and so on, and the queue is emptied. The result counts those
// sends, including AddCommand ones, but not savesetting.
int CuiSvr::DownloadSettings(const QString &sessionId, bool bSave)
{
    CUI_BLOCKF("CuiSvr::DownloadSettings(sessionId[%s], bSave[%s])", sessionId.toUtf8().constData(),
               boolText(bSave));
    QMutexLocker lock(&m_mutex);
    QString text = QStringLiteral("setting ");
    int pairs = 0;
    for (auto it = m_settings.constBegin(); it != m_settings.constEnd(); ++it) {
        // Pairs put into the store directly can still hold a line end: such
        // a pair would start another server command, so it is not sent.
        if (!IsSingleLine(it.key()) || !IsSingleLine(it.value())) {
            CUI_ERR("setting [%s] holds a line end or EOT; not sent", it.key().toUtf8().constData());
            continue;
        }
        text += it.key() + QLatin1Char(':') + it.value();
        if (++pairs == 5) {
            m_commands.append(text);
            text = QStringLiteral("setting ");
            pairs = 0;
        } else {
            text += QLatin1Char(' ');
        }
    }
    // The remainder after the last full batch of five still goes out.
    if (pairs > 0)
        m_commands.append(text);

    const int n = int(m_commands.size());
    for (int i = 0; i < n; ++i)
        SendCmd(sessionId, QStringLiteral("updateSettingCmd") + QString::number(i), m_commands.at(i), false);
    m_commands.clear();
    if (bSave)
        SendCmd(sessionId, QStringLiteral("savesettingCmd"), QStringLiteral("savesetting"), false);
    return n;
}

// Empty string when the server statistics hold no such key.
QString CuiSvr::GetStatValue(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_stats.value(key);
}
