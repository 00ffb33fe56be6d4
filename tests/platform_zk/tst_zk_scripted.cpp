// The client against hand-written terminal bytes (not the shared codec): a whole session with a
// communication key, byte for byte, delivered whole, in small pieces and coalesced; then short,
// malformed and out-of-sequence replies, each an error within the time-out.
#include <QtTest>

#include <QElapsedTimer>

#include "Hex.h"
#include "ScriptedTerminal.h"
#include "ZkScripts.h"
#include "platform/zk/ZkClient.h"
#include "platform/zk/ZkCodes.h"

// Both types appear as columns of the data tables below, and QVariant can hold them only once they
// are declared.
Q_DECLARE_METATYPE(Delivery)
Q_DECLARE_METATYPE(std::vector<ScriptStep>)

namespace {

// The tests allow less than twice this per read, so one time-out fits into the limit and two in a
// row do not.
constexpr int kTimeoutMs = 1000;
// The written-out frames carry this number as 2b 1a, low byte first, and frame() puts it into the
// built ones. Changing it here alone would leave the two kinds in disagreement.
constexpr quint16 kSession = 0x1A2B;

// Sets the address of the first test; tests that listen on another loopback address overwrite it
// before they connect.
zk::Options options_for(quint16 port, int comm_key) {
  zk::Options options;
  options.address = "127.0.10.20";
  options.port = port;
  options.timeout_ms = kTimeoutMs;
  options.comm_key = comm_key;
  return options;
}

// These frames are written out so that an error shared by the client's encoder and decoder cannot
// hide. The last two bytes of the 8-byte header count the requests: 00 00 for connect, 01 00 for
// the key, 02 00 for the name. A reply repeats the number of its request, so moving one exchange
// means rewriting the frames after it.
const char* const kConnect = "50 50 82 7d 08 00 00 00 e8 03 17 fc 00 00 00 00";
const char* const kUnauth = "50 50 82 7d 08 00 00 00 d5 07 ff dd 2b 1a 00 00";
const char* const kConnectOk = "50 50 82 7d 08 00 00 00 d0 07 04 de 2b 1a 00 00";
const char* const kAuth5 = "50 50 82 7d 0c 00 00 00 4e 04 f1 a0 2b 1a 01 00 61 dd 32 63";
const char* const kAck1 = "50 50 82 7d 08 00 00 00 d0 07 03 de 2b 1a 01 00";
const char* const kNameRequest = "50 50 82 7d 14 00 00 00 0b 00 4f 0b 2b 1a 02 00 7e 44 65 76 69 63 65 4e 61 6d 65 00";
const char* const kNameReply =
    "50 50 82 7d 21 00 00 00 d0 07 b8 22 2b 1a 02 00 7e 44 65 76 69 63 65 4e 61 6d 65 3d 53 49 4d 2d 54 45 52 4d 49 4e 41 4c 00";
const char* const kSerialRequest =
    "50 50 82 7d 16 00 00 00 0b 00 c3 9c 2b 1a 03 00 7e 53 65 72 69 61 6c 4e 75 6d 62 65 72 00";
const char* const kSerialReply =
    "50 50 82 7d 24 00 00 00 d0 07 5d 11 2b 1a 03 00 7e 53 65 72 69 61 6c 4e 75 6d 62 65 72 3d 53 49 4d 30 30 30 31 32 33 34 35 36 37 00";
const char* const kSizesRequest = "50 50 82 7d 08 00 00 00 32 00 9e e5 2b 1a 04 00";
const char* const kQueryAttendance = "50 50 82 7d 13 00 00 00 df 05 ef d2 2b 1a 05 00 01 0d 00 00 00 00 00 00 00 00 00";
const char* const kDirectAttendance =
    "50 50 82 7d 5c 00 00 00 dd 05 05 b5 2b 1a 05 00"
    "50 00 00 00 01 00 31 30 30 31 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 80"
    "f2 5e 2e 00 00 00 00 00 00 00 00 00 02 00 31 30 30 32 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    "00 00 00 00 00 00 0f 27 78 5f 2e 01 00 00 00 00 00 00 00 00";

// The parts after the header add up to 92 bytes, the same length that counts() builds. The record
// count lies at offset 16 + 4 + 12 = 32 and is 2, which fits the two records of kDirectAttendance
// but not the thirty of chunkedRead.
zk::Bytes sizes_reply() {
  return hex("50 50 82 7d 64 00 00 00 d0 07 2c 6b 2b 1a 04 00") + zeros(16) + hex("02 00 00 00") + zeros(12) +
         hex("02 00 00 00") + zeros(12) + hex("01 00 00 00") + zeros(4) +
         hex("b8 0b 00 00 10 27 00 00 a0 86 01 00 b8 0b 00 00 0e 27 00 00 9e 86 01 00") + zeros(12);
}

// Five exchanges with request numbers 0 to 4, so the first step a test appends has to carry 5. The
// script fixes the order too: a test has to ask for the name, then the serial number, then the
// attendance, whose read begins with the sizes request.
std::vector<ScriptStep> opening_with_key() {
  return {{hex(kConnect), {hex(kUnauth)}},
          {hex(kAuth5), {hex(kAck1)}},
          {hex(kNameRequest), {hex(kNameReply)}},
          {hex(kSerialRequest), {hex(kSerialReply)}},
          {hex(kSizesRequest), {sizes_reply()}}};
}

// The deterministic 30-record dataset, built here record by record.
zk::Bytes thirty_records() {
  // The size comes first, low byte first: b0 04 is 1200, the 30 records of 40 bytes that follow.
  // The 4 bytes themselves are not included, so the dataset is 1204 bytes long.
  zk::Bytes dataset = hex("b0 04 00 00");
  for (int i = 0; i < 30; ++i) {
    // The start value is 2024-03-15 08:00:00 and each record is 60 seconds later, so record 29
    // falls on 08:29:00, as chunkedRead checks.
    const std::uint32_t time = 0x2E5EF280u + 60u * static_cast<std::uint32_t>(i);
    const std::string id = std::to_string(1000 + i);
    // Bytes 0 and 1 hold the running number, and the user id begins at 2 and is padded with zeros
    // up to 26. The bytes pushed afterwards depend on this length: 1 at offset 26, the time at 27
    // to 30, i % 2 at 31, then zeros up to 40.
    zk::Bytes record(26, 0);
    record[0] = static_cast<std::uint8_t>(i + 1);
    std::copy(id.begin(), id.end(), record.begin() + 2);
    record.push_back(1);
    // Writes the time low byte first: 0x2E5EF280 becomes 80 f2 5e 2e.
    for (int shift = 0; shift < 32; shift += 8) record.push_back(static_cast<std::uint8_t>(time >> shift));
    record.push_back(static_cast<std::uint8_t>(i % 2));
    record.resize(40, 0);
    dataset = dataset + record;
  }
  return dataset;
}

// The common CRC-32, computed bit by bit. It is used to compare the built dataset with a fixed
// number, independently of the client.
std::uint32_t crc32(const zk::Bytes& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    // 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so the polynomial
    // is mixed in only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Puts user id and time into one text, so that a failed comparison shows both at once.
QString text_of(const zk::AttendanceRecord& r) {
  const zk::Timestamp& t = r.timestamp;
  return QString::fromStdString(r.user_id) +
         QString::asprintf(" %04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// For replies that carry the session number. The data fragments of a prepared chunk call
// encode_frame directly, because they have the index of the fragment in that place: 0, then 1.
zk::Bytes frame(std::uint16_t command, std::uint16_t reply, const zk::Bytes& data = {}) {
  return zk::encode_frame(command, kSession, reply, data);
}

// Adds the closing zero byte that option replies end with, as kNameReply does.
zk::Bytes text_bytes(const char* text) {
  zk::Bytes bytes(text, text + std::strlen(text));
  bytes.push_back(0);
  return bytes;
}

// Fills in only the lowest byte of the count, at offset 32, so it holds for 0 to 255; the tests
// use 0, 2 and 30.
zk::Bytes counts(std::int32_t records) {
  zk::Bytes data = zeros(92);
  data[32] = static_cast<std::uint8_t>(records);
  return data;
}

// Builds the 13-byte answer to a log query: the flag, the size twice and a zero. Flag 0 announces
// a plain table; the "compressed table" row uses 1.
zk::Bytes descriptor(std::uint8_t flag, std::uint32_t size) {
  zk::Bytes data{flag};
  zk::append_u32(data, size);
  zk::append_u32(data, size);
  zk::append_u32(data, 0);
  return data;
}

}  // namespace

// Each test plays one scripted session and reads through the real TCP connector. Where finish() is
// asked for, the connection has to be gone first, since letting go still sends requests that the
// script checks.
class ZkScriptedTest : public QObject {
  Q_OBJECT

 private slots:
  void sessionWithKey_readsNameSerialAndRecords_data() {
    QTest::addColumn<Delivery>("delivery");
    QTest::newRow("whole frames") << Delivery::Whole;
    QTest::newRow("small pieces") << Delivery::Split;
    QTest::newRow("coalesced") << Delivery::Coalesced;
  }
  void sessionWithKey_readsNameSerialAndRecords() {
    QFETCH(Delivery, delivery);
    std::vector<ScriptStep> steps = opening_with_key();
    // The small log comes back at once as data in answer to the query, without a descriptor or
    // chunks. The next step is number 6, the request to free the buffer, which is sent even so.
    steps.push_back({hex(kQueryAttendance), {hex(kDirectAttendance)}});
    steps.push_back({hex("50 50 82 7d 08 00 00 00 de 05 f0 df 2b 1a 06 00"),
                     {hex("50 50 82 7d 08 00 00 00 d0 07 fe dd 2b 1a 06 00")}});
    steps.push_back({hex("50 50 82 7d 08 00 00 00 e9 03 e4 e1 2b 1a 07 00"),
                     {hex("50 50 82 7d 08 00 00 00 d0 07 fd dd 2b 1a 07 00")},
                     true});
    // No port is given, so the client has to ask the terminal for it through port().
    ScriptedTerminal terminal("127.0.10.20", steps, delivery);
    {
      auto connection = zk::tcp_connector()(options_for(terminal.port(), 5));
      QCOMPARE(connection->get_device_name(), std::string("SIM-TERMINAL"));
      QCOMPARE(connection->get_serialnumber(), std::string("SIM0001234567"));
      const auto records = connection->get_attendance();
      QCOMPARE(records.size(), std::size_t(2));
      QCOMPARE(text_of(records[0]), QString("1001 2024-03-15 08:00:00"));
      QCOMPARE(text_of(records[1]), QString("1002 2024-03-15 17:30:15"));
    }  // letting go sends the exit request checked by the script
    // Stands after the inner block because the exit request goes out only when the connection is
    // destroyed; any earlier, the last step would still be open.
    QCOMPARE(terminal.finish(), QString());
  }

  void chunkedRead_data() {
    QTest::addColumn<Delivery>("delivery");
    QTest::addColumn<bool>("oneFragment");
    // Crosses the two fragment layouts with the three ways of delivery, six rows in all, since
    // frame borders and TCP pieces can go wrong independently.
    for (bool one : {false, true}) {
      QTest::newRow(one ? "one fragment, whole" : "1008-byte fragments, whole") << Delivery::Whole << one;
      QTest::newRow(one ? "one fragment, pieces" : "1008-byte fragments, pieces") << Delivery::Split << one;
      QTest::newRow(one ? "one fragment, coalesced" : "1008-byte fragments, coalesced") << Delivery::Coalesced << one;
    }
  }
  void chunkedRead() {
    QFETCH(Delivery, delivery);
    QFETCH(bool, oneFragment);
    const zk::Bytes dataset = thirty_records();
    QCOMPARE(crc32(dataset), 0x555C74B0u);  // pins the records built above
    std::vector<ScriptStep> steps = opening_with_key();
    // The log is too long for a direct answer here: the reply only describes 1204 bytes (b4 04),
    // and the client has to fetch them with a read request.
    steps.push_back({hex(kQueryAttendance),
                     {hex("50 50 82 7d 15 00 00 00 d0 07 f6 75 2b 1a 05 00 00 b4 04 00 00 b4 04 00 00 00 00 00 00")}});
    // Announces 1204 bytes in fragments of 1008 (f0 03) in both variants. With one fragment the
    // terminal does not keep to this and sends all 1204 at once, which the client has to accept as
    // long as the total is right.
    std::vector<zk::Bytes> chunk = {hex("50 50 82 7d 10 00 00 00 dc 05 4e d7 2b 1a 06 00 b4 04 00 00 f0 03 00 00")};
    if (oneFragment) {
      chunk.push_back(hex("50 50 82 7d bc 04 00 00 dd 05 b5 f7 00 00 06 00") + dataset);
    } else {
      // Cuts at 1008 bytes, leaving 196 for the second fragment. After the 4 bytes of size that is
      // 25 records and 4 bytes of the next, so the client may decode only after joining the
      // fragments.
      chunk.push_back(hex("50 50 82 7d f8 03 00 00 dd 05 b0 cf 00 00 06 00") +
                      zk::Bytes(dataset.begin(), dataset.begin() + 1008));
      chunk.push_back(hex("50 50 82 7d cc 00 00 00 dd 05 21 22 01 00 06 00") +
                      zk::Bytes(dataset.begin() + 1008, dataset.end()));
    }
    chunk.push_back(hex("50 50 82 7d 08 00 00 00 d0 07 fe dd 2b 1a 06 00"));
    steps.push_back({hex("50 50 82 7d 10 00 00 00 e0 05 3a db 2b 1a 06 00 00 00 00 00 b4 04 00 00"), chunk});
    // The buffer is freed with request 7 and the session ends with 8, one more than in the direct
    // case because of the extra read request.
    steps.push_back({hex("50 50 82 7d 08 00 00 00 de 05 ef df 2b 1a 07 00"),
                     {hex("50 50 82 7d 08 00 00 00 d0 07 fd dd 2b 1a 07 00")}});
    steps.push_back({hex("50 50 82 7d 08 00 00 00 e9 03 e3 e1 2b 1a 08 00"),
                     {hex("50 50 82 7d 08 00 00 00 d0 07 fc dd 2b 1a 08 00")},
                     true});
    ScriptedTerminal terminal("127.0.10.21", steps, delivery);
    {
      zk::Options options = options_for(terminal.port(), 5);
      options.address = "127.0.10.21";
      auto connection = zk::tcp_connector()(options);
      // The result is not needed, but the script expects the name and serial requests before the
      // attendance.
      connection->get_device_name();
      connection->get_serialnumber();
      const auto records = connection->get_attendance();
      QCOMPARE(records.size(), std::size_t(30));  // the stale count (2) does not mislead the layout choice
      QCOMPARE(text_of(records.front()), QString("1000 2024-03-15 08:00:00"));
      QCOMPARE(text_of(records.back()), QString("1029 2024-03-15 08:29:00"));
    }
    QCOMPARE(terminal.finish(), QString());
  }

  void brokenOptionReplies_data() {
    QTest::addColumn<std::vector<zk::Bytes>>("replies");
    QTest::addColumn<bool>("closeAfter");
    // A correct reply of 30 bytes that the rows below cut or alter. Cut at 12 it ends inside the
    // 16-byte header, at 20 inside the data, so both stages of receiving are covered.
    const zk::Bytes good = frame(zk::code::kAckOk, 1, text_bytes("~DeviceName=X"));
    QTest::newRow("no reply") << std::vector<zk::Bytes>{} << false;
    QTest::newRow("short, then silence") << std::vector<zk::Bytes>{zk::Bytes(good.begin(), good.begin() + 12)} << false;
    QTest::newRow("short, then closed") << std::vector<zk::Bytes>{zk::Bytes(good.begin(), good.begin() + 20)} << true;
    QTest::newRow("prefix only, then closed") << std::vector<zk::Bytes>{hex("50 50 82 7d")} << true;
    QTest::newRow("wrong tag") << std::vector<zk::Bytes>{hex("50 51 82 7d") + zk::Bytes(good.begin() + 4, good.end())}
                               << false;
    QTest::newRow("length below a header") << std::vector<zk::Bytes>{hex("50 50 82 7d 02 00 00 00 d0 07")} << false;
    QTest::newRow("length of 4 GiB") << std::vector<zk::Bytes>{hex("50 50 82 7d ff ff ff ff d0 07 00 00 2b 1a 01 00")}
                                     << false;
    // The request has number 1. A reply numbered 9 cannot be a late answer to an earlier request,
    // so it must not be skipped like one.
    QTest::newRow("reply number from the future")
        << std::vector<zk::Bytes>{frame(zk::code::kAckOk, 9, text_bytes("~DeviceName=X"))} << false;
    QTest::newRow("no equals sign") << std::vector<zk::Bytes>{frame(zk::code::kAckOk, 1, text_bytes("~DeviceName"))}
                                    << false;
    QTest::newRow("unauthorised") << std::vector<zk::Bytes>{frame(zk::code::kAckUnauth, 1)} << false;
    QTest::newRow("unknown command") << std::vector<zk::Bytes>{frame(zk::code::kAckUnknown, 1)} << false;
    // A hundred answers numbered 0, all older than request 1, and never the real one: skipping has
    // to end in an error within the time limit.
    std::vector<zk::Bytes> endless_stale(100, frame(zk::code::kAckOk, 0));
    QTest::newRow("endless stale frames") << endless_stale << false;
  }
  void brokenOptionReplies() {
    QFETCH(std::vector<zk::Bytes>, replies);
    QFETCH(bool, closeAfter);
    // The connect request is checked byte for byte, while the empty expectation in the second step
    // accepts whatever the client sends and answers it with the row's replies.
    ScriptedTerminal terminal("127.0.10.22", {{hex(kConnect), {hex(kConnectOk)}}, {{}, replies, closeAfter}});
    zk::Options options = options_for(terminal.port(), 0);
    options.address = "127.0.10.22";
    auto connection = zk::tcp_connector()(options);
    QElapsedTimer clock;
    clock.start();
    // Only zk::Error or a type derived from it passes. The connection was made beforehand, so a
    // failed handshake cannot be taken for the expected error.
    QVERIFY_THROWS_EXCEPTION(zk::Error, connection->get_device_name());
    QVERIFY2(clock.elapsed() < 2 * kTimeoutMs, qPrintable(QString::number(clock.elapsed())));
  }

  // Late answers to earlier requests and real-time events come before the real reply; events are
  // the terminal's own news, not stale frames, however many come.
  void staleFramesAreSkipped_data() {
    QTest::addColumn<std::vector<zk::Bytes>>("before");
    // Both frames carry number 0 while the client waits for 1: the first is told apart by its
    // number, the second by its command.
    QTest::newRow("a late answer and an event")
        << std::vector<zk::Bytes>{frame(zk::code::kAckOk, 0), frame(zk::code::kRealTimeEvent, 0, hex("64"))};
    QTest::newRow("400 events") << std::vector<zk::Bytes>(400, frame(zk::code::kRealTimeEvent, 0, hex("64")));
  }
  void staleFramesAreSkipped() {
    QFETCH(std::vector<zk::Bytes>, before);
    std::vector<zk::Bytes> replies = before;
    // The true answer goes last, so the name is found only if everything before it was passed
    // over.
    replies.push_back(frame(zk::code::kAckOk, 1, text_bytes("~DeviceName=Hall")));
    ScriptedTerminal terminal("127.0.10.23", {{hex(kConnect), {hex(kConnectOk)}}, {{}, replies}});
    zk::Options options = options_for(terminal.port(), 0);
    options.address = "127.0.10.23";
    QCOMPARE(zk::tcp_connector()(options)->get_device_name(), std::string("Hall"));
  }

  void brokenAttendanceReads_data() {
    QTest::addColumn<std::vector<ScriptStep>>("steps");
    QTest::addColumn<int>("records");  // what the read gives; -1: it fails
    // Builds the steps of one attendance read: the count as reply 1, the answer to the log query
    // as 2, the replies to a read request as 3 if there are any, then the acknowledgement for
    // freeing the buffer. A row has to number its own frames 2 and 3 to match.
    const auto with = [&](std::int32_t count, zk::Bytes query_reply, std::vector<zk::Bytes> read_replies = {}) {
      std::vector<ScriptStep> steps = {{{}, {frame(zk::code::kAckOk, 1, counts(count))}},
                                       {{}, {std::move(query_reply)}}};
      // Without a read request the freeing comes as number 3, otherwise as 4. This has to be
      // worked out before read_replies is moved away.
      const std::uint16_t free_number = read_replies.empty() ? 3 : 4;
      if (!read_replies.empty()) steps.push_back({{}, std::move(read_replies)});
      steps.push_back({{}, {frame(zk::code::kAckOk, free_number)}});
      return steps;
    };
    const zk::Bytes prepare = frame(zk::code::kPrepareData, 3, hex("b4 04 00 00 f0 03 00 00"));
    QTest::newRow("refused although records are counted") << with(2, frame(zk::code::kAckError, 2)) << -1;
    // An empty log is refused too: without a count nothing tells the two apart.
    QTest::newRow("refused, none counted") << with(0, frame(zk::code::kAckError, 2)) << -1;
    QTest::newRow("descriptor of 2 GiB") << with(2, frame(zk::code::kAckOk, 2, descriptor(0, 0x7FFFFFFF))) << -1;
    QTest::newRow("compressed table") << with(2, frame(zk::code::kAckOk, 2, descriptor(1, 1204))) << -1;
    QTest::newRow("short descriptor") << with(2, frame(zk::code::kAckOk, 2, hex("00 b4 04"))) << -1;
    // The size says 80 bytes, two records of 40, but only 40 follow.
    QTest::newRow("dataset shorter than its count")
        << with(2, frame(zk::code::kData, 2, hex("50 00 00 00") + zeros(40))) << -1;
    // The size and the data agree at 41 bytes, so only the search for a record layout can reject
    // this one.
    QTest::newRow("no layout fits") << with(2, frame(zk::code::kData, 2, hex("29 00 00 00") + zeros(41))) << -1;
    QTest::newRow("chunk of the wrong size")
        << with(2, frame(zk::code::kAckOk, 2, descriptor(0, 1204)), {frame(zk::code::kData, 3, zeros(100))}) << -1;
    // The descriptor says 1204 bytes but the announcement 256 (00 01), so the two sizes contradict
    // each other before any data comes.
    QTest::newRow("prepared size differs") << with(2, frame(zk::code::kAckOk, 2, descriptor(0, 1204)),
                                                   {frame(zk::code::kPrepareData, 3, hex("00 01 00 00 f0 03 00 00"))})
                                           << -1;
    // A single fragment of 1300 bytes is larger than the whole announced chunk of 1204 and must
    // not be taken in.
    QTest::newRow("fragment overshoots") << with(2, frame(zk::code::kAckOk, 2, descriptor(0, 1204)),
                                                 {prepare, zk::encode_frame(zk::code::kData, 0, 3, zeros(1300))})
                                         << -1;
    QTest::newRow("empty fragments") << with(2, frame(zk::code::kAckOk, 2, descriptor(0, 1204)),
                                             std::vector<zk::Bytes>(50, zk::encode_frame(zk::code::kData, 0, 3)))
                                     << -1;
    // 1008 of 1204 bytes have arrived when the error comes; the partial data must not be given out
    // as a shorter log.
    QTest::newRow("error mid-chunk") << with(2, frame(zk::code::kAckOk, 2, descriptor(0, 1204)),
                                             {prepare, zk::encode_frame(zk::code::kData, 0, 3, zeros(1008)),
                                              frame(zk::code::kAckError, 3)})
                                     << -1;
    // The chunk's data is complete: the missing closing acknowledgement is waited for, then let go.
    const zk::Bytes thirty = generated_dataset(30);
    // 1008 + 196 = 1204 bytes complete the chunk. The only row that succeeds, it has to stay under
    // the same time limit although the client waits for an acknowledgement that never comes.
    QTest::newRow("no trailing ack") << with(30, frame(zk::code::kAckOk, 2, descriptor(0, 1204)),
                                             {prepare, zk::encode_frame(zk::code::kData, 0, 3, thirty.data(), 1008),
                                              zk::encode_frame(zk::code::kData, 1, 3, thirty.data() + 1008, 196)})
                                     << 30;
  }
  void brokenAttendanceReads() {
    QFETCH(std::vector<ScriptStep>, steps);
    QFETCH(int, records);
    // Puts the handshake in front of every row; it uses number 0, which is why the rows begin at
    // 1.
    steps.insert(steps.begin(), ScriptStep{hex(kConnect), {hex(kConnectOk)}});
    ScriptedTerminal terminal("127.0.10.24", steps);
    zk::Options options = options_for(terminal.port(), 0);
    options.address = "127.0.10.24";
    auto connection = zk::tcp_connector()(options);
    QElapsedTimer clock;
    clock.start();
    if (records >= 0) {
      QCOMPARE(connection->get_attendance().size(), static_cast<std::size_t>(records));
    } else {
      QVERIFY_THROWS_EXCEPTION(zk::Error, connection->get_attendance());
    }
    QVERIFY2(clock.elapsed() < 2 * kTimeoutMs, qPrintable(QString::number(clock.elapsed())));
    if (records >= 0) {
      // Closes the session before finish() is asked. The failing rows skip this check, as their
      // reads may end before the script's last step.
      connection.reset();
      QCOMPARE(terminal.finish(), QString());
    }
  }

  // Three punches whose user-id fields hold bytes >= 0x80 are three punches; when neither the
  // count nor the records settle the layout, the client reads the user table first.
  void junkUserIdsThroughTheSession_data() {
    QTest::addColumn<zk::Bytes>("id");
    QTest::addColumn<int>("reportedCount");
    QTest::addColumn<bool>("readsUsers");
    QTest::addColumn<QString>("expectedId");
    // Each byte of the id becomes the character with the same number, written as UTF-8: e9 gives
    // é, ff gives ÿ and 80 gives U+0080.
    QTest::newRow("counted") << hex("39 e9 ff 80") << 3 << false << QString::fromUtf8("9éÿ\u0080");
    QTest::newRow("not counted") << hex("39 e9 ff 80") << 0 << false << QString::fromUtf8("9éÿ\u0080");
    // The id ends at the first zero byte, so 13 is dropped. With a count of 0 and control bytes in
    // the id the layout stays open, and the client needs the user table.
    QTest::newRow("not counted, control bytes")
        << hex("39 01 85 00 13") << 0 << true << QString::fromUtf8("9\u0001\u0085");
  }
  void junkUserIdsThroughTheSession() {
    QFETCH(zk::Bytes, id);
    QFETCH(int, reportedCount);
    QFETCH(bool, readsUsers);
    QFETCH(QString, expectedId);
    zk::Bytes dataset;
    // Three records of 40 bytes: the size leaves out its own 4 bytes.
    zk::append_u32(dataset, 120);
    for (int i = 0; i < 3; ++i)
      dataset = dataset + attendance_record(static_cast<std::uint16_t>(i + 1), id, {2024, 3, 15, 8, i, 0});
    zk::Bytes users;
    // Three user records of 72 bytes, 216 in all, numbered 1 to 3 like the punches.
    zk::append_u32(users, 3 * 72);
    for (int i = 1; i <= 3; ++i) users = users + user_record(static_cast<std::uint16_t>(i), "U" + std::to_string(i));
    ScriptBuilder s;
    s.connect().counts(3, reportedCount).attendance(dataset);
    // The step is added only where the table is needed. A client that reads it without need, or
    // fails to read it, departs from the script, and finish() reports that.
    if (readsUsers) s.users(users);
    s.exit();
    ScriptedTerminal terminal("127.0.10.25", s.build());
    {
      zk::Options options = options_for(terminal.port(), 0);
      options.address = "127.0.10.25";
      // The connection is a temporary and is gone at the end of this statement, so the exit step
      // is played before finish() is called.
      const auto records = zk::tcp_connector()(options)->get_attendance();
      QCOMPARE(records.size(), std::size_t(3));
      for (int i = 0; i < 3; ++i) {
        QCOMPARE(QString::fromStdString(records[i].user_id), expectedId);
        QCOMPARE(records[i].timestamp.minute, i);
      }
    }
    QCOMPARE(terminal.finish(), QString());
  }
};

QTEST_GUILESS_MAIN(ZkScriptedTest)
#include "tst_zk_scripted.moc"
