#pragma once

// smtp_test_server.py (Debian's aiosmtpd over implicit TLS) for the tests
// of the SMTP client and of the feedback form. The tests that include this
// define SMTP_TEST_SERVER, the script's path.
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// Generous bound of the server's start and stop, in ms.
constexpr int kMailServerBoundMs = 20000;

// smtp_test_server.py in a process of its own, in a temporary folder.
class MailServer
{
public:
    explicit MailServer(const QString& mode)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(SMTP_TEST_SERVER), m_dir.path(), mode});
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine() && clock.elapsed() < kMailServerBoundMs && m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(100);
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("PORT "))
            port = line.mid(5).toInt();
        // Only the test authority is trusted from here on.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(m_dir.filePath(QStringLiteral("ca.pem"))));
        QSslConfiguration::setDefaultConfiguration(tls);
    }
    ~MailServer()
    {
        m_process.kill();
        m_process.waitForFinished(kMailServerBoundMs);
    }

    QStringList log() const
    {
        QFile file(m_dir.filePath(QStringLiteral("log.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    bool hasMail() const { return QFile::exists(m_dir.filePath(QStringLiteral("mail.json"))); }
    QJsonObject mail() const
    {
        QFile file(m_dir.filePath(QStringLiteral("mail.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    int port = 0;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace
