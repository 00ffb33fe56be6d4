// A terminal's address piece read as a host and a port, and the address list check of the forms.
#include <QtTest>

#include <string>

#include "lib/core/AddressListCheck.h"
#include "lib/core/TerminalAddress.h"

// Each "_data" slot supplies the table for the slot of the same name without the suffix, and Qt
// Test runs that slot once per row. The cases go from one piece, to a whole '=' separated list, to
// the size limits of such a list.
class AddressListTest : public QObject {
  Q_OBJECT

 private slots:
  // Rows taken as an address give the expected host and port. Refused rows carry "" and 0, which
  // piece() does not compare because it returns as soon as the refusal is confirmed.
  void piece_data() {
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    // A piece without ':' is expected to come back with port 4370.
    QTest::newRow("IPv4 address") << QByteArray("127.0.0.2") << true << "127.0.0.2" << 4370;
    QTest::newRow("IPv4 address with port") << QByteArray("10.1.1.5:4371") << true << "10.1.1.5" << 4371;
    QTest::newRow("lowest and highest octets") << QByteArray("0.0.0.255") << true << "0.0.0.255" << 4370;
    // The host comes back normalised: 010 is ten, where an octal reading would give 8, and 09 is
    // nine although 9 is no octal digit.
    QTest::newRow("leading zeros are decimal, not octal") << QByteArray("010.001.0.09") << true << "10.1.0.9" << 4370;
    QTest::newRow("host name") << QByteArray("localhost") << true << "localhost" << 4370;
    QTest::newRow("host name with port") << QByteArray("gate-2.site.example:5005") << true << "gate-2.site.example"
                                         << 5005;
    QTest::newRow("host name with digits") << QByteArray("t1") << true << "t1" << 4370;
    QTest::newRow("port 1") << QByteArray("127.0.0.1:1") << true << "127.0.0.1" << 1;
    QTest::newRow("port 65535") << QByteArray("127.0.0.1:65535") << true << "127.0.0.1" << 65535;

    QTest::newRow("empty") << QByteArray("") << false << "" << 0;
    QTest::newRow("octet above 255") << QByteArray("10.0.256.1") << false << "" << 0;
    // The limit is on digits as well as value: 0001 is only 1 but has four digits, while 010
    // above, with three, is taken.
    QTest::newRow("octet of four digits") << QByteArray("10.0.0001.1") << false << "" << 0;
    // Text made of numbers and dots must be a full IPv4 address. It may not fall back to being a
    // host name, or this row and the next would be taken.
    QTest::newRow("three octets") << QByteArray("10.0.1") << false << "" << 0;
    QTest::newRow("five octets") << QByteArray("10.0.0.1.2") << false << "" << 0;
    QTest::newRow("empty octet") << QByteArray("10..0.1") << false << "" << 0;
    QTest::newRow("trailing dot") << QByteArray("10.0.0.1.") << false << "" << 0;
    QTest::newRow("port 0") << QByteArray("127.0.0.1:0") << false << "" << 0;
    QTest::newRow("port 65536") << QByteArray("127.0.0.1:65536") << false << "" << 0;
    QTest::newRow("port of six digits") << QByteArray("127.0.0.1:100000") << false << "" << 0;
    // Ports are stricter than octets: a leading zero is refused here, though 010 is fine as an
    // octet.
    QTest::newRow("port with leading zero") << QByteArray("127.0.0.1:04370") << false << "" << 0;
    QTest::newRow("port with sign") << QByteArray("127.0.0.1:+4370") << false << "" << 0;
    QTest::newRow("port not a number") << QByteArray("127.0.0.1:http") << false << "" << 0;
    QTest::newRow("colon without port") << QByteArray("127.0.0.1:") << false << "" << 0;
    QTest::newRow("colon without address") << QByteArray(":4370") << false << "" << 0;
    QTest::newRow("two ports") << QByteArray("127.0.0.1:4370:4371") << false << "" << 0;
    QTest::newRow("IPv6 address") << QByteArray("::1") << false << "" << 0;
    QTest::newRow("space inside") << QByteArray("127.0.0 .1") << false << "" << 0;
    QTest::newRow("space before") << QByteArray(" 127.0.0.1") << false << "" << 0;
    QTest::newRow("shell command") << QByteArray("127.0.0.1;id") << false << "" << 0;
    QTest::newRow("shell substitution") << QByteArray("$(id)") << false << "" << 0;
    // A program handed this piece as an argument could read it as a switch, so a name may not
    // start with a dash.
    QTest::newRow("option for a program") << QByteArray("-c1") << false << "" << 0;
    QTest::newRow("label ending in dash") << QByteArray("gate-.example") << false << "" << 0;
    QTest::newRow("underscore") << QByteArray("gate_2") << false << "" << 0;
    // These characters are the Arabic-Indic digits for 127. Unicode calls them digits, so a
    // Unicode-aware digit test in the parser would wrongly let them through.
    QTest::newRow("non-ASCII digits") << QString::fromUtf8("\u0661\u0662\u0667.0.0.1").toUtf8() << false << "" << 0;
    QTest::newRow("non-ASCII letters") << QString::fromUtf8("b\u00fcro").toUtf8() << false << "" << 0;
    // No built-in integer type holds a number this long, so the refusal must not depend on
    // converting it.
    QTest::newRow("100,000 digits") << QByteArray(100000, '7') << false << "" << 0;
    // A host name label may have at most 63 characters; this is one more.
    QTest::newRow("label of 64 letters") << QByteArray(64, 'a') << false << "" << 0;
    // 63 + 63 + 63 + 62 letters and three dots make 254. Each label is within its own limit, so
    // the total length is the sole ground for refusal.
    QTest::newRow("name of 254 characters")
        << (QByteArray(63, 'a') + '.' + QByteArray(63, 'b') + '.' + QByteArray(63, 'c') + '.' + QByteArray(62, 'd'))
        << false << "" << 0;
  }
  void piece() {
    QFETCH(QByteArray, piece);
    QFETCH(bool, taken);
    QFETCH(QString, host);
    QFETCH(int, port);

    std::string why;
    const auto address = parse_terminal_address(piece.toStdString(), &why);
    QCOMPARE(address.has_value(), taken);
    // A refused piece yields an empty optional, so the return also keeps the comparisons below
    // from dereferencing it.
    if (!taken) {
      QVERIFY2(!why.empty(), "a refused piece says why");
      return;
    }
    QVERIFY(why.empty());
    QCOMPARE(QString::fromStdString(address->host), host);
    QCOMPARE(int(address->port), port);
    QCOMPARE(QByteArray::fromStdString(address->piece), piece);
  }

  // endpoint() is the form to compare two addresses by: it drops port 4370 and leading zeros, so
  // different spellings of one place become equal. port_given still tells whether the port was
  // written out. The optionals are dereferenced unchecked, so use pieces that parse.
  void samePlace_sameEndpoint() {
    QCOMPARE(parse_terminal_address("127.0.0.2")->endpoint(), parse_terminal_address("127.0.0.2:4370")->endpoint());
    QCOMPARE(parse_terminal_address("127.0.0.02")->endpoint(), std::string("127.0.0.2"));
    QCOMPARE(parse_terminal_address("127.0.0.2:4371")->endpoint(), std::string("127.0.0.2:4371"));
    QVERIFY(!parse_terminal_address("127.0.0.2")->port_given);
    QVERIFY(parse_terminal_address("127.0.0.2:4370")->port_given);
    QVERIFY(parse_terminal_address("127.0.0.2")->endpoint() != parse_terminal_address("127.0.0.2:4371")->endpoint());
  }

  // An empty problem list means the text is accepted. Messages are compared word for word and in
  // order, so a change of wording in the check has to be made here too.
  void list_data() {
    QTest::addColumn<QString>("ips");
    QTest::addColumn<QStringList>("problems");

    QTest::newRow("addresses") << "127.0.0.2=10.1.1.5" << QStringList{};
    QTest::newRow("addresses with ports") << "127.0.0.2:4371=10.1.1.5:65535" << QStringList{};
    QTest::newRow("host names") << "localhost=gate.site.example:5005" << QStringList{};
    QTest::newRow("octet out of range") << "127.0.0.2=10.0.300.1"
                                        << QStringList{"'10.0.300.1' is not an IP address: 300 is above 255"};
    QTest::newRow("three octets") << "10.0.1"
                                  << QStringList{"'10.0.1' is not an IP address: four numbers 0-255 joined by '.'"};
    QTest::newRow("empty piece in the middle")
        << "127.0.0.2==127.0.0.3" << QStringList{"an empty piece (two '=' together, or one at the start or the end)"};
    QTest::newRow("empty piece at the end")
        << "127.0.0.2=" << QStringList{"an empty piece (two '=' together, or one at the start or the end)"};
    // The text is cut at '=' before spaces are looked at, so each of the two pieces reports its
    // own space, in list order.
    QTest::newRow("spaces around") << " 127.0.0.2=127.0.0.3 "
                                   << QStringList{"' 127.0.0.2' has spaces around it",
                                                  "'127.0.0.3 ' has spaces around it"};
    // The space is reported alone; the port is not also blamed for reading "4371 ".
    QTest::newRow("spaces around an address with port")
        << "127.0.0.2:4371 " << QStringList{"'127.0.0.2:4371 ' has spaces around it"};
    // Without '=' the whole text is one piece. It gets the hint about the separator instead of the
    // general message that it is not an address.
    QTest::newRow("spaces between") << "127.0.0.2 127.0.0.3"
                                    << QStringList{
                                           "'127.0.0.2 127.0.0.3' holds spaces: addresses are separated by '='"};
    QTest::newRow("only spaces") << "  " << QStringList{"'  ' is only spaces"};
    QTest::newRow("commas") << "127.0.0.2,127.0.0.3"
                            << QStringList{"'127.0.0.2,127.0.0.3' holds ',' or ';': addresses are separated by '='"};
    QTest::newRow("semicolons") << "127.0.0.2;127.0.0.3"
                                << QStringList{
                                       "'127.0.0.2;127.0.0.3' holds ',' or ';': addresses are separated by '='"};
    // The message quotes the piece with its real line break, so the expected text contains one as
    // well.
    QTest::newRow("line breaks")
        << "127.0.0.2\n127.0.0.3"
        << QStringList{"'127.0.0.2\n127.0.0.3' spans several lines: put '=' between addresses, not line breaks"};
    QTest::newRow("port out of range")
        << "127.0.0.2:70000"
        << QStringList{
               "'127.0.0.2:70000': the port must be a number from 1 to 65535 without leading zeros, not '70000'"};
    QTest::newRow("port missing") << "127.0.0.2:" << QStringList{"'127.0.0.2:' has no port after ':'"};
    QTest::newRow("name with underscore") << "gate_2" << QStringList{"'gate_2' is not an IP address or a host name"};
  }
  void list() {
    QFETCH(QString, ips);
    QFETCH(QStringList, problems);

    QStringList found;
    for (const std::string& problem : address_list_problems(ips.toStdString()))
      found << QString::fromStdString(problem);
    QCOMPARE(found, problems);
  }

  // An empty refusal means the list is within the limits. The rows sit in pairs on either side of
  // each limit: 1,000 addresses and 65,536 bytes.
  void bounds_data() {
    QTest::addColumn<QByteArray>("ips");
    QTest::addColumn<QString>("refusal");

    QByteArray thousand;
    for (int i = 0; i < 1000; ++i)
      thousand += (i ? "=" : "") + QByteArray("10.0.") + QByteArray::number(i / 250) + '.' +
                  QByteArray::number(i % 250);
    QTest::newRow("1,000 addresses") << thousand << "";
    // The stray '=' leaves an empty piece, which must not count as address 1,001.
    QTest::newRow("1,000 addresses and a stray '='") << thousand + '=' << "";
    QTest::newRow("1,001 addresses") << thousand + "=10.0.9.9"
                                     << "The address list holds 1,001 addresses; at most 1,000 are taken";
    // One 65,536-letter label is no valid host name, yet the expected refusal is empty: this check
    // looks at size, and faulty pieces are left to address_list_problems().
    QTest::newRow("64 KB") << QByteArray(64 * 1024, 'a') << "";
    QTest::newRow("one byte over 64 KB")
        << QByteArray(64 * 1024 + 1, 'a')
        << "The address list is 65,537 bytes long; at most 65,536 bytes (64 KB) are taken";
  }
  void bounds() {
    QFETCH(QByteArray, ips);
    QFETCH(QString, refusal);
    QCOMPARE(QString::fromStdString(address_list_refusal(ips.toStdString())), refusal);
  }
};

// No application object is created, so code tested here must not need one.
QTEST_APPLESS_MAIN(AddressListTest)
#include "tst_address_list.moc"
