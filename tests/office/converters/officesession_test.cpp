// The runner's office session through the installed office suite and its
// bridge: a request given up on before its answer came does not hand that
// late answer to the next request.
#include "officerunner/converters/officesession.h"
#include "platform/officeconvert.h"

#include "tests/office/support/flatpresentation.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(OfficeSessionAnswers, ALateAnswerIsNotTakenForTheNextRequests)
{
    if (OstPlatform::officeConverterProgram().isEmpty())
        GTEST_SKIP() << "the office suite is not installed";
    using namespace OfficeTestDocs;
    QTemporaryDir folder;
    const QString document = folder.filePath(QStringLiteral("answers.fodp"));
    QByteArray pages;
    for (int i = 0; i < 3; ++i)
        pages += "<draw:page draw:name=\"p" + QByteArray::number(i) + "\" draw:style-name=\"dp1\" draw:master-page-name=\"Default\"/>\n";
    {
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(flatPresentation(pageStyle("dp1", "#1040a0"), "dp1", pages));
    }
    QTemporaryDir work;
    OfficeConversion::OfficeSession session;
    OfficeConversion::OfficeSession::Setup setup;
    setup.workFolder = work.path();
    setup.startTimeoutMs = 120000;
    QString why;
    ASSERT_TRUE(session.start(setup, &why)) << why.toStdString();
    const std::optional<QJsonObject> opened =
        session.call(QJsonObject{{QStringLiteral("do"), QStringLiteral("open")}, {QStringLiteral("path"), document}},
                     120000, true, &why);
    ASSERT_TRUE(opened && opened->value(QStringLiteral("ok")).toBool()) << why.toStdString();

    // An export takes far longer than a millisecond: given up on, its
    // answer comes later.
    const std::optional<QJsonObject> exported =
        session.call(QJsonObject{{QStringLiteral("do"), QStringLiteral("pdf")},
                                 {QStringLiteral("file"), folder.filePath(QStringLiteral("answers.pdf"))}},
                     1, false, &why);
    EXPECT_FALSE(exported);
    // Each of the next requests gets its own answer.
    for (int round = 0; round < 2; ++round) {
        const std::optional<QJsonObject> counted =
            session.call(QJsonObject{{QStringLiteral("do"), QStringLiteral("pages")}}, 120000, false, &why);
        ASSERT_TRUE(counted) << why.toStdString();
        EXPECT_EQ(counted->value(QStringLiteral("pages")).toInt(-1), 3) << "round " << round;
        EXPECT_FALSE(counted->contains(QStringLiteral("ok"))) << "round " << round;
    }
    session.kill();
}

}  // namespace
