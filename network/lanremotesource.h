#pragma once
// The source of the link's remote object: what a master's replica calls
// arrives here and goes on to the server.

#include "rep_ostrevane_merged.h"

class OstrevaneRemoteSource : public OstrevaneSource
{
    Q_OBJECT

public:
    explicit OstrevaneRemoteSource(QObject* parent = nullptr);

    QByteArray command() const override { return QByteArrayLiteral("Ostrevane"); }
    VREQUESTINFO requestInfo() const override { return m_requestInfo; }
    void setRequestInfo(VREQUESTINFO requestInfo) override;

public slots:
    void recvCommand(int id, QString text) override;
    void recvRequest(int kind, QVariant arg) override;
    void onHeatBeat(QStringList list) override;

signals:
    void sendRecvCommand(int id, const QString& text);
    void sendRecvRequest(int kind, const QVariant& arg);

private:
    VREQUESTINFO m_requestInfo;
};
