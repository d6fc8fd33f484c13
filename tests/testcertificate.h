#pragma once
// A self-signed certificate and its key, made by openssl at test time in a
// folder of its own, for the loopback TLS servers of the tests.

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTemporaryDir>

struct TestCertificate
{
    // subject as openssl takes it ("/CN=..."); altName, when given, as its
    // subjectAltName ("IP:127.0.0.1"). Without one nothing can verify it.
    explicit TestCertificate(const QString& subject = QStringLiteral("/CN=127.0.0.1"),
                             const QString& altName = QStringLiteral("IP:127.0.0.1"))
    {
        if (!dir.isValid())
            return;
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        QStringList arguments{QStringLiteral("req"),  QStringLiteral("-x509"),    QStringLiteral("-newkey"),
                              QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                              QStringLiteral("2"),    QStringLiteral("-subj"),    subject};
        if (!altName.isEmpty())
            arguments << QStringLiteral("-addext") << QStringLiteral("subjectAltName=") + altName;
        arguments << QStringLiteral("-keyout") << key << QStringLiteral("-out") << cert;
        QProcess openssl;
        openssl.setStandardOutputFile(QProcess::nullDevice());
        openssl.setStandardErrorFile(QProcess::nullDevice());
        openssl.start(QStringLiteral("openssl"), arguments);
        if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
            return;
        const QList<QSslCertificate> certs = QSslCertificate::fromPath(cert);
        if (certs.isEmpty())
            return;
        certificate = certs.first();
        QFile keyFile(key);
        if (keyFile.open(QIODevice::ReadOnly))
            privateKey = QSslKey(&keyFile, QSsl::Rsa);
    }
    bool isValid() const { return !certificate.isNull() && !privateKey.isNull(); }

    QTemporaryDir dir;
    QSslCertificate certificate;
    QSslKey privateKey;
};
