#include "base/Deployment.h"
#include "base/UserDefaults.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace quillmarsh;

class tst_Deployment final : public QObject
{
    Q_OBJECT

private slots:
    void endpoints_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("used"); ///< empty: ignored
        QTest::newRow("https") << "https://host.example/base"
                               << "https://host.example/base";
        QTest::newRow("trailing slashes") << " https://host.example// "
                                          << "https://host.example";
        QTest::newRow("http on loopback") << "http://127.0.0.1:8787"
                                          << "http://127.0.0.1:8787";
        QTest::newRow("http on localhost") << "http://localhost:1"
                                           << "http://localhost:1";
        QTest::newRow("http on IPv6 loopback") << "http://[::1]:1"
                                               << "http://[::1]:1";
        QTest::newRow("http elsewhere") << "http://host.example"
                                        << "";
        QTest::newRow("http on a look-alike") << "http://127.0.0.1.example"
                                              << "";
        QTest::newRow("with a password") << "https://user:secret@host.example"
                                         << "";
        QTest::newRow("with a query") << "https://host.example?x=1"
                                      << "";
        QTest::newRow("other scheme") << "ftp://host.example"
                                      << "";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("words") << "not an address"
                               << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void endpoints()
    {
        QFETCH(QString, address);
        QFETCH(QString, used);
        const QTemporaryDir folder;
        UserDefaults store(folder.filePath(QStringLiteral("defaults.ini")));
        store.set(QStringLiteral("endpoint.cloud"), address);
        const QString before = Deployment::current().cloudOrigin;
        const QRegularExpression line(used.isEmpty() ? QStringLiteral("^Ignoring \"endpoint.cloud\"")
                                                     : QStringLiteral("^Using the address"));
        QTest::ignoreMessage(used.isEmpty() ? QtWarningMsg : QtInfoMsg, line);
        Deployment::applyEndpoints(store);
        QCOMPARE(Deployment::current().cloudOrigin, used.isEmpty() ? before : used);
    }

    void accountTokensGoNowhereElse()
    {
        const QTemporaryDir folder;
        UserDefaults store(folder.filePath(QStringLiteral("defaults.ini")));
        const QString built = Deployment::current().chatGPTApiBase;
        QCOMPARE(built, Deployment::current().openAIApiBase);
        store.set(QStringLiteral("endpoint.openai"), QStringLiteral("https://elsewhere.example/v1"));
        Deployment::applyEndpoints(store);
        QCOMPARE(Deployment::current().openAIApiBase, QStringLiteral("https://elsewhere.example/v1"));
        QCOMPARE(Deployment::current().chatGPTApiBase, built);
    }
};

QTEST_APPLESS_MAIN(tst_Deployment)
#include "tst_Deployment.moc"
