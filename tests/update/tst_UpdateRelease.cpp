#include "base/Deployment.h"
#include "update/UpdateRelease.h"

#include <QTest>

using namespace quillmarsh;

namespace {

Deployment deployment(const QString& updateHost = QStringLiteral("quillmarsh.example"))
{
    Deployment deployment;
    deployment.updateHost = updateHost;
    deployment.gitHubHost = QStringLiteral("github.com");
    return deployment;
}

/// JSON written with single quotes, for the reader's sake.
QByteArray quoted(const char* json)
{
    return QByteArray(json).replace('\'', '"');
}

QString failureOf(const QByteArray& json)
{
    try {
        (void)UpdateRelease::decode(json, deployment());
    } catch (const ManifestError& error) {
        return error.errorDescription();
    }
    return {};
}

const auto wrongFormat = QStringLiteral("The data couldn’t be read because it isn’t in the correct format.");
const auto missing = QStringLiteral("The data couldn’t be read because it is missing.");
const auto invalid = QStringLiteral("Invalid update manifest");

} // namespace

class tst_UpdateRelease final : public QObject
{
    Q_OBJECT

private slots:
    void versionParts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("parts");
        const auto row = [](const char* text, const QList<qint64>& parts) {
            QTest::newRow(QUrl::toPercentEncoding(QString::fromUtf8(text)))
                << QString::fromUtf8(text) << parts;
        };
        row("1", {1});
        row("1.2", {1, 2});
        row("1.2.3", {1, 2, 3});
        row("1.2.3.4", {1, 2, 3, 4});
        row("01.002", {1, 2});
        row("0", {0});
        row("00000000000000000000000000000000000007", {7});
        row("9223372036854775807", {9223372036854775807});
        for (const char* bad : {"",
                                ".",
                                "1.2.3.4.5",
                                "1..2",
                                ".1",
                                "1.",
                                "v1.2",
                                "1.2-beta",
                                "2.0-beta",
                                "1 .2",
                                " 1",
                                "1 ",
                                "+1",
                                "-1",
                                "1,2",
                                "1.2a",
                                "0x1",
                                "9223372036854775808",
                                "99999999999999999999",
                                "١",
                                "１",
                                "²",
                                "½",
                                "1\u0301",
                                "1.2\n"})
            row(bad, {});
    }

    void versionParts()
    {
        QFETCH(QString, text);
        QFETCH(QList<qint64>, parts);
        const auto read = UpdateRelease::versionParts(text);
        QCOMPARE(read.has_value(), !parts.isEmpty());
        if (read)
            QCOMPARE(QList<qint64>(read->begin(), read->end()), parts);
    }

    void aNulCharacterIsNoVersion() { QVERIFY(!UpdateRelease::versionParts(QString(QChar(u'\0')))); }

    void isNewer_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("newer");
        const auto row = [](const char* release, const char* installed, bool newer) {
            QTest::addRow("%s > %s", release, installed)
                << QString::fromUtf8(release) << QString::fromUtf8(installed) << newer;
        };
        row("2.0", "1.9.9", true);
        row("1.2", "1.2.0", false);
        row("1.2.0", "1.2", false);
        row("1.2.0.1", "1.2", true);
        row("1.10", "1.9", true);
        row("1.9", "1.10", false);
        row("1.0", "1.0", false);
        row("0.9", "1.0", false);
        row("01.1", "1.0", true);
        row("1.1", "unknown", false);
        row("1.1", "", false);
        row("v1.1", "1.0", false);
        row("9223372036854775807", "9223372036854775806", true);
    }

    void isNewer()
    {
        QFETCH(QString, release);
        QFETCH(QString, installed);
        QFETCH(bool, newer);
        QCOMPARE((UpdateRelease{release, {}, {}}.isNewer(installed)), newer);
    }

    void downloadURL_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        const auto row = [](const char* url, bool allowed) {
            QTest::newRow(QString::fromUtf8(url).simplified().prepend(u'<').append(u'>').toUtf8())
                << QString::fromUtf8(url) << allowed;
        };
        row("https://quillmarsh.example/releases/Quillmarsh.zip", true);
        row("https://www.quillmarsh.example/Quillmarsh.zip", true);
        row("https://github.com/a/b/releases/download/v1/Quillmarsh.zip", true);
        row("https://github.com", true);
        row("https://github.com/a?b=c#d", true);
        row("https://github.com:443/a", true);
        row("https://github.com/a@b", true);
        for (const char* refused : {"",
                                    "x",
                                    "//github.com/a",
                                    "http://github.com/a",
                                    "HTTPS://github.com/a",
                                    "Https://github.com/a",
                                    "https:github.com/a",
                                    "https:/github.com/a",
                                    "https:///github.com/a",
                                    "ftp://github.com/a",
                                    "file:///etc/passwd",
                                    "https://GitHub.com/a",
                                    "https://GITHUB.COM/a",
                                    "https://github.com./a",
                                    "https://user@github.com/a",
                                    "https://user:secret@github.com/a",
                                    "https://@github.com/a",
                                    "https://:@github.com/a",
                                    "https://github.com@evil.example/a",
                                    "https://evil.example/github.com",
                                    "https://evil.example#@github.com/",
                                    "https://evil.example\\@github.com/",
                                    "https://github.com\\a",
                                    "https://github.com.evil.example/a",
                                    "https://xgithub.com/a",
                                    "https://www.github.com/a",
                                    "https://api.quillmarsh.example/a",
                                    "https://www.www.quillmarsh.example/a",
                                    "https://github.com%2F/a",
                                    "https://github%2Ecom/a",
                                    "https://github.com:/a",
                                    "https://github.com:x/a",
                                    "https://github.com:99999/a",
                                    " https://github.com/a",
                                    "https://github.com/a b",
                                    "https://github.com/a\n",
                                    "https://github.com/ä",
                                    "https://gıthub.com/a",
                                    "https://github。com/a",
                                    "https://github.com/%zz",
                                    "https://",
                                    "https://?",
                                    "https://[::1]/a"})
            row(refused, false);
    }

    void downloadURL()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE((UpdateRelease{QStringLiteral("1"), url, {}}.downloadURL(deployment()).has_value()),
                 allowed);
    }

    void aHostWithAPortMatchesOnlyWithThatPort()
    {
        const Deployment local = deployment(QStringLiteral("127.0.0.1:8443"));
        const auto allowed = [&](const char* url) {
            return UpdateRelease{QStringLiteral("1"), QString::fromLatin1(url), {}}
                .downloadURL(local)
                .has_value();
        };
        QVERIFY(allowed("https://127.0.0.1:8443/a"));
        QVERIFY(!allowed("https://127.0.0.1/a"));
        QVERIFY(!allowed("https://127.0.0.1:8444/a"));
    }

    void anEmptyHostOfTheDeploymentAllowsNothing()
    {
        QVERIFY(!(
            UpdateRelease{QStringLiteral("1"), QStringLiteral("https:///a"), {}}.downloadURL(Deployment{})));
        QVERIFY(!(UpdateRelease{QStringLiteral("1"), QStringLiteral("https://www./a"), {}}.downloadURL(
            Deployment{})));
    }

    void decodesARelease()
    {
        const UpdateRelease release = UpdateRelease::decode(
            quoted("{'version':'1.1','url':'https://github.com/Q.zip','notes':['One','Two'],'other':{}}"),
            deployment());
        QCOMPARE(release.version, QStringLiteral("1.1"));
        QCOMPARE(release.url, QStringLiteral("https://github.com/Q.zip"));
        QCOMPARE(release.notes, QStringList({QStringLiteral("One"), QStringLiteral("Two")}));
    }

    void aManifestNeedsNoNotes()
    {
        for (const char* json : {"{'version':'1','url':'https://github.com/a'}",
                                 "{'version':'1','url':'https://github.com/a','notes':null}",
                                 "{'version':'1','url':'https://github.com/a','notes':[]}"})
            QVERIFY(UpdateRelease::decode(quoted(json), deployment()).notes.isEmpty());
    }

    void refusesWhatIsNoManifest_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("description");
        const auto row = [](const char* name, const char* json, const QString& description) {
            QTest::newRow(name) << quoted(json) << description;
        };
        row("empty", "", wrongFormat);
        row("text", "<html>", wrongFormat);
        row("list", "[]", wrongFormat);
        row("truncated", "{'version':'1','url':'https://github.com/a'", wrongFormat);
        row("invalid text encoding", "{\"version\":\"\xff\",\"url\":\"https://github.com/a\"}", wrongFormat);
        row("no version", "{'url':'https://github.com/a'}", missing);
        row("no address", "{'version':'1'}", missing);
        row("version as number", "{'version':1.1,'url':'https://github.com/a'}", wrongFormat);
        row("version null", "{'version':null,'url':'https://github.com/a'}", wrongFormat);
        row("address as list", "{'version':'1','url':['https://github.com/a']}", wrongFormat);
        row("notes as text", "{'version':'1','url':'https://github.com/a','notes':'x'}", wrongFormat);
        row("note as number", "{'version':'1','url':'https://github.com/a','notes':['x',1]}", wrongFormat);
        row("tagged version", "{'version':'2.0-beta','url':'https://github.com/a'}", invalid);
        row("prefixed version", "{'version':'v2.0','url':'https://github.com/a'}", invalid);
        row("http", "{'version':'2.0','url':'http://github.com/a'}", invalid);
        row("user name", "{'version':'2.0','url':'https://me@github.com/a'}", invalid);
        row("other host", "{'version':'2.0','url':'https://evil.example/a'}", invalid);
    }

    void refusesWhatIsNoManifest()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, description);
        QCOMPARE(failureOf(json), description);
    }
};

QTEST_GUILESS_MAIN(tst_UpdateRelease)
#include "tst_UpdateRelease.moc"
