/*
 * Checks how a connection to the Cogilog database is set up, tried and reported. Settings become
 * connection parameters, a first attempt uses verified TLS, a second one goes without encryption,
 * and a failure of both ends in one message for the user and detailed entries in the log. The
 * tests of parameters, diagnosis and error texts need no server, and the time-out test opens its
 * own silent listener; the others need the PostgreSQL test service. All tests share one log file,
 * so a test that reads it takes a mark before connecting and looks only at what was written after
 * it.
 */
#include "cogilog/connexion.h"
#include "pg_test_env.h"
#include "support/test_timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

// A slot whose name ends in _data fills the table for the slot named before the suffix, which Qt
// Test then runs once per row.
class TestConnexion : public QObject {
    Q_OBJECT

private:
    // Spells out the whole user message, so that a change to any of its lines makes
    // wrongPassword() fail.
    static QString expectedMessage(const QString &host, const QString &detail, const QString &s1, const QString &s2)
    {
        // The text is written with port 64998, and the final replace() puts in the port actually
        // in use. The four values go in through a single arg() call, so a percent sign in one of
        // them is not taken for a place marker.
        return QStringLiteral("Impossible de se connecter à la base de données de COGILOG.\n"
                              "Veuillez vérifier vos identifiants de connexion dans l'onglet Réglages.\n"
                              "\n"
                              "Hôte: %1  Port: 64998\n"
                              "Base: serveur  Utilisateur: lecture\n"
                              "\n"
                              "Mode SSL: prefer (SSL puis non-SSL)\n"
                              "\n"
                              "Détail: %2\n"
                              "\n"
                              "Diagnostic (à transmettre) :\n"
                              "- SSL SQLSTATE: %3\n"
                              "- Non-SSL SQLSTATE: %4")
            .arg(host, detail, s1, s2)
            .replace(QStringLiteral("Port: 64998"), QStringLiteral("Port: %1").arg(portServeurCogilog()));
    }

    // Runs a connection expected to fail and gives its message.
    static QString failingMessage(const AppSettingsSnapshot &settings)
    {
        // Only ConnexionError is caught; another exception type leaves the function and fails the
        // test.
        try {
            pg::Connection connection = connecterCogilog(settings, pgtest::logger());
        } catch (const ConnexionError &error) {
            return error.message;
        }
        // An unexpected success gives an empty text, which the callers' checks on the message then
        // reject.
        return QString();
    }

private slots:
    void parameters()
    {
        // The setting is a plain address, so the detection must not run at all. Its answer,
        // "ignored", would also show up in the host if it were used by mistake.
        AppSettingsSnapshot s = pgtest::settings(QStringLiteral("10.1.2.3"), QStringLiteral("secret"));
        int detections = 0;
        const auto p = configurationConnexionCogilog(s, true, [&] {
            ++detections;
            return std::optional<QString>(QStringLiteral("ignored"));
        });
        QCOMPARE(detections, 0);
        QCOMPARE(p.host, QStringLiteral("10.1.2.3"));
        QCOMPARE(p.port, portServeurCogilog());
        QVERIFY(p.tls);
        QCOMPARE(p.database, QStringLiteral("serveur"));
        QCOMPARE(p.user, QStringLiteral("lecture"));
        QCOMPARE(p.password, QStringLiteral("secret"));
        QCOMPARE(p.applicationName, QStringLiteral("Vivazevevo Tavelin"));
        // This limit holds for one attempt; silentServerTimesOut() counts on two of them in a row.
        QCOMPARE(p.connectTimeoutSeconds, 10);
        // The flag decides whether the attempt uses TLS, and the detection may be left out of the
        // call.
        QVERIFY(!configurationConnexionCogilog(s, false).tls);
    }

    // The detection can give an address, an empty text or nothing at all, and the last two have
    // different results. The detections column holds how often it must be called.
    void hostDetection_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("detectionGives");
        QTest::addColumn<QString>("detected");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("detections");
        QTest::newRow("empty, detected") << QString() << true << QStringLiteral("192.168.1.20")
                                         << QStringLiteral("192.168.1.20") << 1;
        QTest::newRow("launcher, detected")
            << QStringLiteral("launcher") << true << QStringLiteral("10.0.0.9") << QStringLiteral("10.0.0.9") << 1;
        // An empty text is still an answer: it replaces the setting and leaves the host empty.
        QTest::newRow("detection gives empty text")
            << QStringLiteral("launcher") << true << QString() << QString() << 1;
        // No answer leaves the setting as it was, so the host stays "launcher" although the
        // detection ran.
        QTest::newRow("detection gives nothing")
            << QStringLiteral("launcher") << false << QString() << QStringLiteral("launcher") << 1;
        // The comparison is case-sensitive: "Launcher" is taken as an ordinary host name and the
        // detection is not called.
        QTest::newRow("other setting kept")
            << QStringLiteral("Launcher") << true << QStringLiteral("x") << QStringLiteral("Launcher") << 0;
    }
    void hostDetection()
    {
        QFETCH(QString, setting);
        QFETCH(bool, detectionGives);
        QFETCH(QString, detected);
        QFETCH(QString, host);
        QFETCH(int, detections);
        int calls = 0;
        const auto p = configurationConnexionCogilog(pgtest::settings(setting, QStringLiteral("pw")), true, [&] {
            ++calls;
            // Naming the optional type in one branch lets the other be nullopt; the two branches
            // need a common type.
            return detectionGives ? std::optional<QString>(detected) : std::nullopt;
        });
        QCOMPARE(p.host, host);
        QCOMPARE(calls, detections);
    }

    // With "launcher" the detection runs before each attempt.
    void detectionBeforeEachAttempt()
    {
        PGTEST_REQUIRE_SERVICE();
        int calls = 0;
        // The detection answers with the real test server, so the TLS attempt succeeds and a
        // single call is enough.
        pg::Connection ok = connecterCogilog(pgtest::settings(QStringLiteral("launcher")), pgtest::logger(), [&] {
            ++calls;
            return std::optional<QString>(pgtest::host());
        });
        QVERIFY(ok.usesTLS());
        QCOMPARE(calls, 1);

        // Reset so that the count covers only the failing connection. Its detection answers with
        // an address where nothing listens, so the TLS attempt and the plain one both fail, with
        // one call each.
        calls = 0;
        QString message;
        try {
            connecterCogilog(pgtest::settings(QStringLiteral("launcher")), pgtest::logger(), [&] {
                ++calls;
                return std::optional<QString>(QStringLiteral("127.0.0.2"));
            });
        } catch (const ConnexionError &error) {
            message = error.message;
        }
        QCOMPARE(calls, 2);
        // The message has to name the detected address and not the word "launcher" from the
        // settings.
        QVERIFY(message.contains(QStringLiteral("Hôte: 127.0.0.2  Port: %1\n").arg(portServeurCogilog())));
    }

    // Several descriptions hold the words of two causes and so fix which one wins: authentication
    // over refusal, refusal over SSL, time-out over TLS. Changing the order of the tests in the
    // diagnosis would break these rows.
    void diagnosis_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("hint");
        const QString auth = QStringLiteral("mot de passe invalide ?");
        // The code alone must be enough here, as the text says nothing about a password or
        // authentication.
        QTest::newRow("28P01 in capitals")
            << QStringLiteral("FATAL: code 28P01") << QStringLiteral("AUTH_FAILED") << auth;
        QTest::newRow("password") << QStringLiteral("FATAL:  password authentication failed for user \"lecture\"")
                                  << QStringLiteral("AUTH_FAILED") << auth;
        QTest::newRow("authentication failed before refused")
            << QStringLiteral("Authentication failed; connection refused") << QStringLiteral("AUTH_FAILED") << auth;
        // SSL is mentioned, but the port refused the connection before any TLS exchange, so the
        // advice has to be about the port.
        QTest::newRow("ssl and refused") << QStringLiteral("SSL: Connection refused") << QStringLiteral("REFUSED")
                                         << QStringLiteral("port fermé ou service injoignable");
        QTest::newRow("econnrefused") << QStringLiteral("ECONNREFUSED") << QStringLiteral("REFUSED")
                                      << QStringLiteral("port fermé ou service injoignable");
        QTest::newRow("timeout") << QStringLiteral("timeout expired") << QStringLiteral("TIMEOUT")
                                 << QStringLiteral("pas de réponse du serveur (réseau/pare-feu)");
        // The handshake is named, yet the cause is a server that stopped answering, so the
        // time-out wins.
        QTest::newRow("timed out, with tls") << QStringLiteral("TLS handshake timed out") << QStringLiteral("TIMEOUT")
                                             << QStringLiteral("pas de réponse du serveur (réseau/pare-feu)");
        QTest::newRow("tls") << QStringLiteral("SSL error: certificate verify failed") << QStringLiteral("TLS")
                             << QStringLiteral("mauvaise configuration SSL/TLS (ssl=false/true ?)");
        QTest::newRow("host not found") << QStringLiteral("Host xyz not found") << QStringLiteral("DNS")
                                        << QStringLiteral("nom d’hôte introuvable");
        QTest::newRow("name or service") << QStringLiteral(
            "could not translate host name \"x\" to address: Name or service not known")
                                         << QStringLiteral("DNS") << QStringLiteral("nom d’hôte introuvable");
        // The word "host" by itself must not lead to a name lookup diagnosis; the row "host not
        // found" shows what is needed for that.
        QTest::newRow("host alone") << QStringLiteral("no pg_hba.conf entry for host \"1.2.3.4\"")
                                    << QStringLiteral("CONN_FAILED") << QStringLiteral("échec connexion");
        // A failure without any text still gets the general code and hint.
        QTest::newRow("empty") << QString() << QStringLiteral("CONN_FAILED") << QStringLiteral("échec connexion");
    }
    void diagnosis()
    {
        QFETCH(QString, description);
        QFETCH(QString, code);
        QFETCH(QString, hint);
        const DiagnosticConnexion d = diagnostiquerErreurConnexion(description);
        QCOMPARE(d.code, code);
        QCOMPARE(d.hint, hint);
        // This printed form is the one that wrongPassword(), refused() and silentServerTimesOut()
        // look for after "Détail:" in the message.
        QCOMPARE(d.printed(), QStringLiteral("(\"%1\", \"%2\")").arg(code, hint));
    }

    // The code is libpq's SQLSTATE field, never a run of capitals or digits
    // taken from the text (a port, FATAL).
    void sqlstate_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // Both 64998 and FATAL are five characters long, just like an SQLSTATE, so a search by
        // shape would pick one of them. With an empty field the result is a dash.
        QTest::newRow("port in the text")
            << QStringLiteral("connection to server at \"127.0.0.1\", port 64998 failed: FATAL:  password "
                              "authentication failed for user \"lecture\"")
            << QString() << QStringLiteral("-");
        QTest::newRow("code-like text") << QStringLiteral("erreur 28P01 ici") << QString() << QStringLiteral("-");
        // The code comes from the field alone: the text of this row does not contain it.
        QTest::newRow("field") << QStringLiteral("ERROR:  relation \"x\" does not exist") << QStringLiteral("42P01")
                               << QStringLiteral("42P01");
    }
    void sqlstate()
    {
        QFETCH(QString, description);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        QCOMPARE(extraireSQLSTATE(pg::Error(description, field)), expected);
    }

    // A statement the server refuses carries the server's code.
    void statementFailureCarriesItsCode()
    {
        PGTEST_REQUIRE_SERVICE();
        pg::Connection connection = connecterCogilog(pgtest::settings(), pgtest::logger());
        try {
            // The table does not exist, which PostgreSQL reports as 42P01. The connection is
            // already open here, so the error comes with a server code, unlike a failed
            // connection.
            connection.execute(QStringLiteral("SELECT * FROM table_absente_64998"));
            QFAIL("la requête aurait dû échouer");
        } catch (const pg::Error &error) {
            QCOMPARE(error.sqlState(), QStringLiteral("42P01"));
            QCOMPARE(extraireSQLSTATE(error), QStringLiteral("42P01"));
        }
    }

    // The test server is reached by number and by name, and both must succeed over TLS at the
    // first attempt.
    void verifiedTLS_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("address") << QStringLiteral("127.0.0.1");
        QTest::newRow("name") << QStringLiteral("localhost");
    }
    void verifiedTLS()
    {
        PGTEST_REQUIRE_SERVICE();
        QFETCH(QString, host);
        // Taken before connecting; otherwise the lines of an earlier test could satisfy the checks
        // below.
        const qint64 mark = pgtest::logMark();
        pg::Connection connection = connecterCogilog(pgtest::settings(host), pgtest::logger());
        QVERIFY(connection.isOpen());
        QVERIFY(connection.usesTLS());
        // Asks the server itself who is connected, which proves that the user and application name
        // were really sent and not just stored on this side.
        pg::Cursor cursor =
            connection.execute(QStringLiteral("select current_user, current_setting('application_name')"));
        const auto row = cursor.next();
        // Ends the test before the row is dereferenced if the query gave none.
        QVERIFY(row);
        QCOMPARE(row->text(0), QStringLiteral("lecture"));
        QCOMPARE(row->text(1), QStringLiteral("Vivazevevo Tavelin"));
        const QString log = pgtest::logSince(mark);
        QVERIFY2(log.contains(
                     QStringLiteral("[INFO] Connexion PostgreSQL OK host=%1 port=%2 db=serveur user=lecture ssl=true\n")
                         .arg(host)
                         .arg(portServeurCogilog())),
                 qPrintable(log));
        // This line is written when the first attempt fails, so its absence shows that TLS worked
        // without the fallback.
        QVERIFY(!log.contains(QStringLiteral("SSL échouée")));
        QVERIFY(!log.contains(pgtest::password()));
    }

    // A server certificate that the trusted roots do not vouch for: attempt 1
    // fails on the certificate, attempt 2 connects in plain.
    void plainFallbackWhenCertificateUntrusted()
    {
        PGTEST_REQUIRE_SERVICE();
        // Has to be set before the connection is opened. The destructor puts the old value back
        // even when a failed check leaves the test early, so the following tests keep their own
        // root certificate.
        pgtest::ScopedEnv otherCA("PGSSLROOTCERT", qgetenv("TAVELIN_TEST_OTHER_CA"));
        const qint64 mark = pgtest::logMark();
        pg::Connection connection = connecterCogilog(pgtest::settings(), pgtest::logger());
        QVERIFY(connection.isOpen());
        // The connection is usable but not encrypted: together with the check above, this shows
        // that the second attempt made it.
        QVERIFY(!connection.usesTLS());
        const QString log = pgtest::logSince(mark);
        QVERIFY2(log.contains(QStringLiteral(
                     "[INFO] Connexion PostgreSQL SSL échouée, tentative non-SSL (sslmode=prefer). detail=")),
                 qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("certificate verify failed")), qPrintable(log));
        // A certificate failure has no server code: none is shown.
        QVERIFY2(log.contains(QStringLiteral(" SQLSTATE=-\n")), qPrintable(log));
        QVERIFY(log.contains(
            QStringLiteral("[INFO] Connexion PostgreSQL OK host=%1 port=%2 db=serveur user=lecture ssl=false\n")
                .arg(pgtest::host())
                .arg(portServeurCogilog())));
        // The fallback to a connection without encryption is recorded as an
        // error, with the server's address and without the password.
        QCOMPARE(log.count(QStringLiteral("[ERROR]")), 1);
        QVERIFY2(log.contains(
                     QStringLiteral("[ERROR] Connexion PostgreSQL NON CHIFFRÉE : la connexion TLS vérifiée a échoué, "
                                    "connexion établie sans chiffrement avec host=%1 port=%2 db=serveur user=lecture ;")
                         .arg(pgtest::host())
                         .arg(portServeurCogilog())),
                 qPrintable(log));
        QVERIFY(!log.contains(pgtest::password()));
    }

    // Without PGSSLROOTCERT the system's roots are trusted, and they do not
    // vouch for the test authority: attempt 1 refuses the certificate.
    void systemRootsByDefault()
    {
        PGTEST_REQUIRE_SERVICE();
        // An empty value counts as no choice of root file. The previous value returns at the end
        // of the test.
        pgtest::ScopedEnv noRoot("PGSSLROOTCERT", QByteArray());
        const QString roots = pg::trustedRootCertificatesFile();
        // Rules out a missing file as the reason for the certificate failure checked below.
        QVERIFY2(QFile::exists(roots), qPrintable(roots));
        // Makes sure that the roots are not the ones plainFallbackWhenCertificateUntrusted() uses,
        // or this test would only repeat that one.
        QVERIFY(roots != qEnvironmentVariable("TAVELIN_TEST_OTHER_CA"));
        const qint64 mark = pgtest::logMark();
        pg::Connection connection = connecterCogilog(pgtest::settings(), pgtest::logger());
        QVERIFY(!connection.usesTLS());
        const QString log = pgtest::logSince(mark);
        QVERIFY2(log.contains(QStringLiteral("certificate verify failed")), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("ssl=false\n")));
    }

    void wrongPassword()
    {
        PGTEST_REQUIRE_SERVICE();
        // The time makes the password different from run to run, so finding it in the log or the
        // message can only mean that it leaked.
        const QString wrong = QStringLiteral("mauvais-mot-de-passe-%1").arg(QDateTime::currentMSecsSinceEpoch());
        const qint64 mark = pgtest::logMark();
        const QString message = failingMessage(pgtest::settings(pgtest::host(), wrong));
        const QString log = pgtest::logSince(mark);

        QVERIFY2(log.contains(QStringLiteral("password authentication failed")), qPrintable(log));
        const QString detail = QStringLiteral("(\"AUTH_FAILED\", \"mot de passe invalide ?\")");
        // Both attempts reach the server and are refused the same way. libpq
        // gives a failed connection's error as text only: no code is shown,
        // and above all not the port that the text holds.
        const QRegularExpression attempt(
            QStringLiteral("\nattempt(1_ssl=true  |2_ssl=false )sqlstate=(\\S+)  detail=([^\n]*)"));
        // Group 2 is the code and group 3 the detail up to the end of the line. The detail stops
        // before the line break because the match for the next attempt has to begin with it.
        auto it = attempt.globalMatch(log);
        QStringList codes;
        while (it.hasNext()) {
            const auto m = it.next();
            QCOMPARE(m.captured(2), QStringLiteral("-"));
            QVERIFY(m.captured(3).contains(QStringLiteral("password authentication failed for user \"lecture\"")));
            codes << m.captured(2);
        }
        // Must come before codes[0] and codes[1] are read below; it also proves that each of the
        // two attempts left its own line.
        QCOMPARE(codes.size(), 2);
        QVERIFY(!message.contains(QStringLiteral("SQLSTATE: %1").arg(portServeurCogilog())));
        // Compares the whole message, with the dash of each attempt in its diagnostic lines.
        QCOMPARE(message, expectedMessage(pgtest::host(), detail, codes[0], codes[1]));
        // The closing entry sums up both attempts under one hint, the same one that the user sees.
        QVERIFY(log.contains(QStringLiteral("[ERROR] [CONN_FAILED] hint_final=") + detail
                             + QStringLiteral("\nhost=%1 port=%2 db=serveur user=lecture\nattempt1_ssl=true  sqlstate=")
                                   .arg(pgtest::host())
                                   .arg(portServeurCogilog())));
        // The last attempt was the one without encryption, so the plain fallback did take place.
        QVERIFY(log.contains(QStringLiteral("\nlastTriedSSL=false\n")));
        // The refused attempt without encryption is an error of its own: the
        // password may have crossed the network in clear.
        QVERIFY2(
            log.contains(QStringLiteral("[ERROR] Connexion PostgreSQL NON CHIFFRÉE échouée : la connexion TLS vérifiée "
                                        "a échoué, une connexion sans chiffrement a été tentée avec host=%1 port=%2 "
                                        "db=serveur user=lecture et a échoué")
                             .arg(pgtest::host())
                             .arg(portServeurCogilog())),
            qPrintable(log));
        // The password must stay out of the log as well as the text shown to the user.
        QVERIFY(!log.contains(wrong));
        QVERIFY(!message.contains(wrong));
    }

    // Nothing listens on port 64998 of this other loopback address.
    void refused()
    {
        PGTEST_REQUIRE_SERVICE();
        const qint64 mark = pgtest::logMark();
        const QString message = failingMessage(pgtest::settings(QStringLiteral("127.0.0.2")));
        QVERIFY2(message.contains(QStringLiteral("Détail: (\"REFUSED\", \"port fermé ou service injoignable\")\n")),
                 qPrintable(message));
        QVERIFY(message.contains(QStringLiteral("Hôte: 127.0.0.2  Port: %1\n").arg(portServeurCogilog())));
        const QString log = pgtest::logSince(mark);
        QVERIFY2(log.contains(QStringLiteral("Connection refused")), qPrintable(log));
        // Just one error here, whereas wrongPassword() expects a second one for the attempt
        // without encryption: a refused connection carries no password over the network.
        QCOMPARE(log.count(QStringLiteral("[ERROR]")), 1);
        QCOMPARE(log.count(QStringLiteral("[INFO]")), 1);
    }

    // A server that accepts the connection and never answers: each attempt
    // gives up after its time-out instead of waiting forever.
    void silentServerTimesOut()
    {
        // Any loopback address will do; take a free one, so that two runs of
        // this test on one machine do not collide.
        QTcpServer silent;
        // The system completes incoming connections for a listening socket by itself. The test
        // never takes them up or answers, so the client connects and then waits in vain.
        QString address;
        for (int last = 3; last < 250 && address.isEmpty(); ++last) {
            // The port is fixed, so the address has to vary. The process number picks the third
            // part, from 10 to 209: process 12345 gives 145 + 10 = 155, and the search starts at
            // 127.0.155.3.
            const QString candidate =
                QStringLiteral("127.0.%1.%2").arg(QCoreApplication::applicationPid() % 200 + 10).arg(last);
            // Fails when the address and port are already taken, and the loop then tries the next
            // address.
            if (silent.listen(QHostAddress(candidate), quint16(portServeurCogilog())))
                address = candidate;
        }
        // The text is the reason the last address tried was refused.
        if (address.isEmpty())
            QFAIL(qPrintable(QStringLiteral("écoute impossible sur le port 64998 : ") + silent.errorString()));
        QElapsedTimer timer;
        timer.start();
        const QString message = failingMessage(pgtest::settings(address, QStringLiteral("x")));
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(message.contains(
                     QStringLiteral("Détail: (\"TIMEOUT\", \"pas de réponse du serveur (réseau/pare-feu)\")\n")),
                 qPrintable(message));
        // Two attempts of 10 seconds take about 20 seconds. The lower bound of 18 seconds shows
        // that the second attempt waited as well, since one alone would end near 10. Only the
        // margin above that bound goes through test_timing::ms().
        QVERIFY2(elapsed >= 18000 && elapsed < 18000 + test_timing::ms(22000), qPrintable(QString::number(elapsed)));
    }

    void signalingVariant()
    {
        PGTEST_REQUIRE_SERVICE();
        QStringList received;
        // Collects the messages by reference, so the list has to outlive both calls.
        auto handler = [&received](const QString &m) { received << m; };
        auto ok = connecterCogilogOuSignaler(pgtest::settings(), pgtest::logger(), handler);
        // The result is tested before it is used, because this variant returns an empty one on
        // failure and does not throw.
        QVERIFY(ok && ok->isOpen());
        QVERIFY(received.isEmpty());

        auto failed =
            connecterCogilogOuSignaler(pgtest::settings(QStringLiteral("127.0.0.2")), pgtest::logger(), handler);
        QVERIFY(!failed);
        // Two attempts failed, but the user must be told only once. The list was still empty after
        // the successful call, so this message belongs to the second one.
        QCOMPARE(received.size(), 1);
        QVERIFY(received.first().startsWith(
            QStringLiteral("Impossible de se connecter à la base de données de COGILOG.\n")));
    }

    void errorDescriptionIsTheMessage()
    {
        const ConnexionError error(QStringLiteral("Texte é"));
        QCOMPARE(error.localizedDescription(), QStringLiteral("Texte é"));
        // The accented letter takes two bytes in UTF-8, so what() giving the text in another
        // encoding such as Latin-1 would fail here.
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Texte é"));
    }
};

// Starts the tests with a QCoreApplication and no GUI. The moc file is included after it because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestConnexion)
#include "tst_connexion.moc"
