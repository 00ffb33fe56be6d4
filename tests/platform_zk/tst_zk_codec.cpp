// The codec against frames written out byte by byte: checksums, request frames,
// the communication key, packed times, option replies, the counts table, descriptors, frame
// cutting over split and coalesced reads, and the record layouts.
#include <QtTest>

#include "Hex.h"
#include "platform/zk/ZkCodes.h"
#include "platform/zk/ZkCommKey.h"
#include "platform/zk/ZkRecords.h"
#include "platform/zk/ZkReplies.h"
#include "platform/zk/ZkTime.h"

// Lets QVariant carry the byte vector, which addColumn and QFETCH need for the data tables below.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(zk::Bytes)

namespace {
// Drains the reader after each piece. An incomplete frame stays in the reader until later pieces
// finish it, and bytes still left at the end are not reported, so callers check the number of
// packets.
std::vector<zk::Packet> cut_all(const std::vector<zk::Bytes>& pieces) {
  zk::FrameReader reader;
  std::vector<zk::Packet> packets;
  for (const zk::Bytes& piece : pieces) {
    reader.append(piece.data(), piece.size());
    while (auto packet = reader.next()) packets.push_back(*packet);
  }
  return packets;
}

// "U1", "U2", ...: appended, not "U" + a temporary, where GCC 12 at -O3 warns of an overlap that
// cannot happen.
std::string user_id_of(std::uint32_t uid) { return std::string("U").append(std::to_string(uid)); }
}  // namespace

// Qt Test runs each private slot as a test; a slot named like another plus "_data" fills the rows
// for which that other slot is repeated. The expected bytes are mostly literals, so that an error
// shared by encoder and decoder cannot cancel itself out.
class ZkCodecTest : public QObject {
  Q_OBJECT

 private slots:
  void checksum_data() {
    QTest::addColumn<zk::Bytes>("packet");
    QTest::addColumn<int>("expected");
    // The checksum is the complement of the sum of little-endian 16-bit words: only 0x03E8 is set
    // here, and its complement is 0xFC17.
    QTest::newRow("connect") << hex("e8 03 00 00 00 00 00 00") << 0xFC17;
    // This sum exceeds 16 bits, and the carry is added back at the low end: the words fold to
    // 0x1946, whose complement is 0xE6B9.
    QTest::newRow("~Platform") << hex("0B 00 00 00 F3 8D 0C 00 7E 50 6C 61 74 66 6F 72 6D 00") << 0xE6B9;
    QTest::newRow("ZKFaceVersion") << hex("0b 00 00 00 f3 8d 03 00 5a 4b 46 61 63 65 56 65 72 73 69 6f 6e 00")
                                   << 0x175A;
    // Bytes 2 and 3 hold a filled-in checksum and must be skipped. The odd last byte counts as the
    // word 0x0009: 0x07D0 + 0x8DF3 + 0x000A + 0x0009 is 0x95D6, and its complement is 0x6A29, the
    // very value in the packet.
    QTest::newRow("odd length") << hex("d0 07 29 6a f3 8d 0a 00 09") << 0x6A29;
  }
  void checksum() {
    QFETCH(zk::Bytes, packet);
    QFETCH(int, expected);
    QCOMPARE(int(zk::packet_checksum(packet.data(), packet.size())), expected);
  }

  void encodesRequestFrames_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("session");
    QTest::addColumn<int>("reply");
    QTest::addColumn<zk::Bytes>("data");
    QTest::addColumn<zk::Bytes>("frame");
    // A frame is the tag, a u32 packet length, then command, checksum, session and reply number as
    // u16, then the data, all little-endian. Without data the length is 8, since the prefix does
    // not count itself.
    QTest::newRow("connect") << 1000 << 0 << 0 << zk::Bytes{} << hex("50 50 82 7d 08 00 00 00 e8 03 17 fc 00 00 00 00");
    QTest::newRow("~OS") << 11 << 0xC0C5 << 5 << hex("7E 4F 53 00")
                         << hex("50 50 82 7D 0C 00 00 00 0B 00 58 EF C5 C0 05 00 7E 4F 53 00");
    QTest::newRow("WorkCode") << 11 << 0x8DF3 << 11 << hex("57 6F 72 6B 43 6F 64 65 00")
                              << hex("50 50 82 7D 11 00 00 00 0B 00 84 C2 F3 8D 0B 00 57 6F 72 6B 43 6F 64 65 00");
    QTest::newRow("LockOn write") << 12 << 0xC584 << 0x47 << hex("4C 6F 63 6B 4F 6E 3D 35 00")
                                  << hex("50 50 82 7D 11 00 00 00 0C 00 EB BB 84 C5 47 00 4C 6F 63 6B 4F 6E 3D 35 00");
    // 0x03E9 + 0xFB2F + 1 is 0xFF19, so the checksum is 0x00E6 and goes out as e6 00.
    QTest::newRow("exit") << 1001 << 0xFB2F << 1 << zk::Bytes{}
                          << hex("50 50 82 7d 08 00 00 00 e9 03 e6 00 2f fb 01 00");
    QTest::newRow("free sizes") << 50 << 0x45CF << 2 << zk::Bytes{}
                                << hex("50 50 82 7d 08 00 00 00 32 00 fc b9 cf 45 02 00");
    QTest::newRow("query users")
        << 1503 << 0x45CF << 20 << hex("01 09 00 05 00 00 00 00 00 00 00")
        << hex("50 50 82 7d 13 00 00 00 df 05 3c a6 cf 45 14 00 01 09 00 05 00 00 00 00 00 00 00");
    QTest::newRow("query attendance")
        << 1503 << 0x1A2B << 5 << hex("01 0d 00 00 00 00 00 00 00 00 00")
        << hex("50 50 82 7d 13 00 00 00 df 05 ef d2 2b 1a 05 00 01 0d 00 00 00 00 00 00 00 00 00");
    // The data is a u32 offset of 0 and a u32 length, where b4 04 00 00 is 1204.
    QTest::newRow("read chunk") << 1504 << 0x1A2B << 6 << hex("00 00 00 00 b4 04 00 00")
                                << hex("50 50 82 7d 10 00 00 00 e0 05 3a db 2b 1a 06 00 00 00 00 00 b4 04 00 00");
    QTest::newRow("free data") << 1502 << 0x3C5C << 23 << zk::Bytes{}
                               << hex("50 50 82 7d 08 00 00 00 de 05 ae bd 5c 3c 17 00");
    // A single data byte makes the encoder meet the odd-length case: 0x01F4 + 0x0100 + 0x64 is
    // 0x0358, and the complement 0xFCA7 goes out as A7 FC.
    QTest::newRow("event") << 500 << 0x0100 << 0 << hex("64")
                           << hex("50 50 82 7D 09 00 00 00 F4 01 A7 FC 00 01 00 00 64");
  }
  void encodesBarePackets() {
    // A UDP datagram is the frame without its 8-byte prefix.
    const zk::Bytes frame = zk::encode_frame(1503, 0x1A2B, 5, hex("01 0d 00 00 00 00 00 00 00 00 00"));
    const zk::Bytes packet = zk::encode_packet(1503, 0x1A2B, 5, hex("01 0d 00 00 00 00 00 00 00 00 00"));
    QCOMPARE(hex_text(packet), hex_text(zk::Bytes(frame.begin() + 8, frame.end())));
    zk::Bytes prefix;
    zk::append_prefix(prefix, packet.size());
    // The packet is 8 header bytes plus 11 data bytes, 19 in all, which is the 0x13 in the length
    // field.
    QCOMPARE(hex_text(prefix), QString("50 50 82 7d 13 00 00 00"));
  }

  void encodesRequestFrames() {
    QFETCH(int, command);
    QFETCH(int, session);
    QFETCH(int, reply);
    QFETCH(zk::Bytes, data);
    QFETCH(zk::Bytes, frame);
    // Comparing hex text rather than byte vectors makes a failing row print both frames.
    QCOMPARE(hex_text(zk::encode_frame(quint16(command), quint16(session), quint16(reply), data)), hex_text(frame));
  }

  void commKey_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("session");
    QTest::addColumn<zk::Bytes>("frame");
    // Each frame is a whole auth request with reply number 1 and four scrambled bytes. The first
    // three rows share a session, so only the key moves their result: key 12 turns the second byte
    // from 7D into 4D. The third byte is 32 in all rows, whatever the key and session.
    QTest::newRow("key 0") << 0 << 0x45CF << hex("50 50 82 7D 0C 00 00 00 4E 04 4D FC CF 45 01 00 61 7D 32 3C");
    QTest::newRow("key 12") << 12 << 0x45CF << hex("50 50 82 7D 0C 00 00 00 4E 04 4E 2C CF 45 01 00 61 4D 32 3C");
    QTest::newRow("key 45") << 45 << 0x45CF << hex("50 50 82 7D 0C 00 00 00 4E 04 4D B0 CF 45 01 00 61 C9 32 3C");
    QTest::newRow("key 5") << 5 << 0x1A2B << hex("50 50 82 7D 0C 00 00 00 4E 04 F1 A0 2B 1A 01 00 61 DD 32 63");
    QTest::newRow("key 123456") << 123456 << 0x1A2B
                                << hex("50 50 82 7D 0C 00 00 00 4E 04 2C 7F 2B 1A 01 00 26 7F 32 E3");
  }
  void commKey() {
    QFETCH(int, key);
    QFETCH(int, session);
    QFETCH(zk::Bytes, frame);
    const auto scrambled = zk::scramble_comm_key(quint32(key), quint16(session));
    QCOMPARE(hex_text(
                 zk::encode_frame(zk::code::kAuth, quint16(session), 1, zk::Bytes(scrambled.begin(), scrambled.end()))),
             hex_text(frame));
    QVERIFY(zk::comm_key_matches(quint32(key), quint16(session), scrambled.data()));
    // The neighbouring key has to fail, or a check that accepts everything would pass this test.
    QVERIFY(!zk::comm_key_matches(quint32(key + 1), quint16(session), scrambled.data()));
    // Any salt byte passes the terminal's check.
    const auto salted = zk::scramble_comm_key(quint32(key), quint16(session), 0xA7);
    QVERIFY(zk::comm_key_matches(quint32(key), quint16(session), salted.data()));
  }

  void packedTime() {
    // Time is packed as seconds, with 31 days given to every month and years counted from 2000.
    // 2018-06-25 is day 18 * 372 + 5 * 31 + 24 = 6875; times 86400, plus 64235 seconds for
    // 17:50:35, gives 594064235, which is 0x2368B36B.
    const zk::Timestamp t = zk::decode_time(0x2368B36B);
    QCOMPARE((std::array<int, 6>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
             (std::array<int, 6>{2018, 6, 25, 17, 50, 35}));
    const zk::Timestamp u = zk::decode_time(587468120);
    QCOMPARE((std::array<int, 6>{u.year, u.month, u.day, u.hour, u.minute, u.second}),
             (std::array<int, 6>{2018, 4, 11, 9, 35, 20}));
    QCOMPARE(zk::encode_time({2024, 3, 15, 8, 30, 45}), 0x2E5EF9B5u);
    // With 31 slots in every month, 30 February survives packing and unpacking unchanged, so
    // is_real_date is what has to tell it apart.
    QVERIFY(!zk::is_real_date(zk::decode_time(zk::encode_time({2025, 2, 30, 21, 12, 20}))));
    QVERIFY(zk::is_real_date({2024, 2, 29, 0, 0, 0}));
    QVERIFY(!zk::is_real_date({2023, 2, 29, 0, 0, 0}));
    // The largest value must still decode: 4294967295 is 49710 days and 23295 seconds, and 49710
    // is 133 * 372 + 7 * 31 + 17, hence 18 August 2133 at 06:28:15.
    const zk::Timestamp last = zk::decode_time(0xFFFFFFFF);
    QCOMPARE((std::array<int, 6>{last.year, last.month, last.day, last.hour, last.minute, last.second}),
             (std::array<int, 6>{2133, 8, 18, 6, 28, 15}));
  }

  void optionReplies() {
    const auto platform = cut_all({hex(
        "50 50 82 7D 1D 00 00 00 D0 07 71 4C F3 8D 0C 00 7E 50 6C 61 74 66 6F 72 6D 3D 5A 45 4D 37 36 30 5F 54 46 54 00")});
    QCOMPARE(platform.size(), std::size_t(1));
    QCOMPARE(platform[0].command, zk::code::kAckOk);
    QCOMPARE(platform[0].reply, quint16(12));
    QCOMPARE(zk::option_value(platform[0].data).value(), std::string("ZEM760_TFT"));
    const auto workcode = cut_all(
        {hex("50 50 82 7D 13 00 00 00 D0 07 82 8A F3 8D 0B 00 57 6F 72 6B 43 6F 64 65 3D 30 00")});
    QCOMPARE(zk::option_value(workcode[0].data).value(), std::string("0"));
    // The value starts after the first equals sign, so a second one belongs to it. It ends at the
    // zero byte, which leaves out the ff, and the trailing space, CR and LF are trimmed.
    QCOMPARE(zk::option_value(hex("7e 4e 3d 61 3d 62 20 0d 0a 00 ff")).value(), std::string("a=b"));
    // Text without an equals sign gives no value at all, which is not the same as an empty one.
    QVERIFY(!zk::option_value(hex("7e 4e 61 6d 65 00")));
    // Latin-1 bytes that are not UTF-8 come out as UTF-8.
    QCOMPARE(zk::option_value(hex("7e 4e 3d 54 fc 72 00")).value(), std::string("T\xC3\xBCr"));
  }

  void recordCounts() {
    const auto p1 = cut_all(
        {hex("50 50 82 7d 64 00 00 00 d0 07 a3 15 96 63 13 00") +
         hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07 00 00 00 00 00 00 00 06 00 00 00 00 00 00 00 "
             "5d 02 00 00 00 00 00 00 0f 0c 00 00 00 00 00 00 01 00 00 00 00 00 00 00 b8 0b 00 00 10 27 00 00 "
             "a0 86 01 00 b2 0b 00 00 09 27 00 00 43 84 01 00 00 00 00 00 00 00") +
         zeros(6)});
    QCOMPARE(p1.size(), std::size_t(1));
    // The decoded packet is encoded again and checked from byte 8 on, past the prefix; 100 is the
    // 0x64 of the length field, 8 header bytes and 92 of data.
    QVERIFY(
        zk::checksum_matches(zk::encode_frame(p1[0].command, p1[0].session, p1[0].reply, p1[0].data).data() + 8, 100));
    // The user count is the u32 at data offset 16 and the attendance count the one at 32, where 5d
    // 02 is 605.
    QCOMPARE(zk::decode_record_counts(p1[0].data).users, 7);
    QCOMPARE(zk::decode_record_counts(p1[0].data).attendance, 605);
    const auto p2 = cut_all({hex(
        "50 50 82 7d 58 00 00 00 d0 07 29 2c 5c 3c 13 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 46 00 00 00 "
        "00 00 00 00 46 00 00 00 00 00 00 00 99 0c 00 00 00 00 00 00 1a 01 00 00 00 00 00 00 06 00 00 00 06 00 00 00 "
        "f4 01 00 00 f4 01 00 00 50 c3 00 00 ae 01 00 00 ae 01 00 00 b7 b6 00 00")});
    // This table has only 80 data bytes instead of 92, yet both counts lie well inside it and must
    // be found at the same offsets.
    QCOMPARE(zk::decode_record_counts(p2[0].data).users, 70);
    QCOMPARE(zk::decode_record_counts(p2[0].data).attendance, 3225);
    // The attendance count would need bytes 32 to 35, so 35 bytes are one too few; the result is 0
    // and not an exception.
    QCOMPARE(zk::decode_record_counts(zeros(35)).attendance, 0);
  }

  void bufferDescriptor() {
    const auto p4 = cut_all(
        {hex("50 50 82 7d 15 00 00 00 d0 07 a7 62 5c 3c 15 00 00 b4 13 00 00 b4 13 00 00 cd ef 23 00")});
    const zk::BufferDescriptor d = zk::decode_buffer_descriptor(p4[0].data);
    QCOMPARE(int(d.compression), 0);
    // The 13 bytes are one byte of compression and three u32 values; b4 13 00 00 is 5044. The 8
    // bytes tried next hold a whole first size but break off inside the second, and must be
    // refused.
    QCOMPARE(d.size, 5044u);
    QVERIFY_THROWS_EXCEPTION(zk::Error, zk::decode_buffer_descriptor(hex("00 b4 13 00 00 b4 13 00")));
  }

  void cutsSplitAndCoalescedFrames() {
    // PREPARE_DATA, one fragment arriving as 128 + 12 bytes, the trailing ACK and the next
    // reply in one read.
    const zk::Bytes prepare = hex("50 50 82 7d 10 00 00 00 dc 05 15 8a a0 6b 02 00 7c 00 00 00 f0 03 00 00");
    const zk::Bytes fragment = zk::encode_frame(zk::code::kData, 0, 2, zeros(124));
    const zk::Bytes acks = hex(
        "50 50 82 7d 08 00 00 00 d0 07 b1 f7 7c 00 02 00 50 50 82 7d 08 00 00 00 d0 07 8c 8c a0 6b 03 00");
    // The first read is 128 bytes in all: the 24 of the prepare frame and 104 of the fragment's
    // 140. The remaining 36 arrive together with both acknowledgements.
    const zk::Bytes first = prepare + zk::Bytes(fragment.begin(), fragment.begin() + 128 - 24);
    const zk::Bytes rest = zk::Bytes(fragment.begin() + 128 - 24, fragment.end()) + acks;
    // The same stream one byte at a time puts a cut at every possible place, including inside the
    // tag and the length field.
    std::vector<zk::Bytes> bytewise;
    for (std::uint8_t b : first + rest) bytewise.push_back({b});
    for (const auto& pieces : {std::vector<zk::Bytes>{first, rest}, bytewise}) {
      const auto packets = cut_all(pieces);
      QCOMPARE(packets.size(), std::size_t(4));
      QCOMPARE(packets[0].command, zk::code::kPrepareData);
      QCOMPARE(packets[1].data.size(), std::size_t(124));
      // This acknowledgement carries 0x7C as its session where its neighbours have 0x6BA0. The
      // reader has to pass it on as it is and not drop it for the difference.
      QCOMPARE(packets[2].session, quint16(0x7C));
      QCOMPARE(packets[3].reply, quint16(3));
    }
  }

  void rejectsBrokenFrames_data() {
    QTest::addColumn<zk::Bytes>("bytes");
    QTest::newRow("wrong tag") << hex("50 50 72 82 08 00 00 00 d0 07 03 de 2b 1a 01 00");
    // A packet cannot be shorter than its own 8-byte header, so a length of 4 is refused.
    QTest::newRow("length below header") << hex("50 50 82 7d 04 00 00 00 d0 07 03 de");
    QTest::newRow("length of 4 GiB") << hex("50 50 82 7d f0 ff ff ff d0 07 03 de 2b 1a 01 00");
    // The length is 0x01000001, one more than 16 MiB.
    QTest::newRow("length just above the bound") << hex("50 50 82 7d 01 00 00 01 d0 07 03 de 2b 1a 01 00");
  }
  void rejectsBrokenFrames() {
    QFETCH(zk::Bytes, bytes);
    zk::FrameReader reader;
    reader.append(bytes.data(), bytes.size());
    // Only a few bytes were given, so the reader must judge by the prefix and throw at once;
    // waiting for the rest of such a frame would stall the connection.
    QVERIFY_THROWS_EXCEPTION(zk::Error, reader.next());
  }

  void attendanceRecordLayouts() {
    // The real 40-byte record: uid 13, "999111333", 2018-06-25 17:50:35.
    const zk::Bytes real = hex(
        "0D 00 39 39 39 31 31 31 33 33 33 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 6B B3 68 23 00 00 00 00 00 FF 00 00 00");
    auto log = zk::decode_attendance(real.data(), real.size(), 1);
    QCOMPARE(log.record_size, 40);
    QCOMPARE(log.records.at(0).user_id, std::string("999111333"));
    QCOMPARE(log.records.at(0).timestamp.hour, 17);
    // The same record padded to 49 bytes, twice, count unknown.
    const zk::Bytes r49 = real + zeros(9) + real + zeros(9);
    // A count of 0 means unknown, so the size has to settle the layout: 98 bytes are two records
    // of 49, and neither 8, 16 nor 40 divides them.
    log = zk::decode_attendance(r49.data(), r49.size(), 0);
    QCOMPARE(log.record_size, 49);
    QCOMPARE(log.records.size(), std::size_t(2));
    // 16-byte: number 1001, 2024-03-15 08:00:00, state 1, method 15.
    const zk::Bytes r16 = hex("e9 03 00 00 80 f2 5e 2e 01 0f 00 00 00 00 00 00");
    // 16 bytes could also be two 8-byte records; the count of 1 decides for a single long one.
    log = zk::decode_attendance(r16.data(), r16.size(), 1);
    QCOMPARE(log.record_size, 16);
    QCOMPARE(log.records.at(0).user_id, std::string("1001"));
    // 8-byte: uid 2 and the user table maps it.
    const zk::Bytes r8 = hex("02 00 01 80 f2 5e 2e 00");
    log = zk::decode_attendance(r8.data(), r8.size(), 1);
    QCOMPARE(log.record_size, 8);
    // An 8-byte record has no room for a user id, only for the uid, so the log must ask for the
    // user table before its ids can be used.
    QVERIFY(zk::needs_user_table(log));
    zk::UserTable users;
    users.id_by_uid[2] = "X7";
    users.ids.insert("X7");
    QCOMPARE(zk::resolve_user_ids(std::move(log), users).at(0).user_id, std::string("X7"));
    // Sizes no layout divides.
    const zk::Bytes odd = zeros(41);
    // 41 is a multiple of none of 8, 16, 40 and 49, so guessing a layout would misread the data.
    QVERIFY_THROWS_EXCEPTION(zk::Error, zk::decode_attendance(odd.data(), odd.size(), 1));
  }

  // Bytes >= 0x80 (and other junk) in the user-id field: the count and the user table decide
  // the layout, the text decodes as well as it can. Three punches stay three, not 15.
  void junkUserIdBytes_data() {
    QTest::addColumn<zk::Bytes>("id");
    QTest::addColumn<int>("reportedCount");
    QTest::addColumn<bool>("withUsers");
    QTest::addColumn<QString>("expectedId");
    // The bytes are not valid UTF-8, so each one becomes the character with its own number: e9 is
    // é and 80 is U+0080.
    QTest::newRow("high bytes, counted") << hex("31 30 e9 ff 80 c3") << 3 << false << QString::fromUtf8("10éÿ\u0080Ã");
    QTest::newRow("high bytes, not counted")
        << hex("31 30 e9 ff 80 c3") << 0 << false << QString::fromUtf8("10éÿ\u0080Ã");
    // An id of 24 bytes fills the whole field and leaves no zero byte to end it, so the decoder
    // has to stop at the field's edge.
    QTest::newRow("24 high bytes, counted") << zk::Bytes(24, 0xE9) << 3 << false << QString(24, QChar(0xE9));
    QTest::newRow("24 high bytes, not counted") << zk::Bytes(24, 0xE9) << 0 << false << QString(24, QChar(0xE9));
    QTest::newRow("control bytes, counted")
        << hex("31 01 02 85 00 7f") << 3 << false << QString::fromUtf8("1\u0001\u0002\u0085");
    // The id ends at the first zero byte; the 7f and 13 behind it are leftovers that must not show
    // up in the text.
    QTest::newRow("control bytes and garbage after the end, users decide")
        << hex("31 01 02 85 00 7f 13") << 0 << true << QString::fromUtf8("1\u0001\u0002\u0085");
    // Three records are 120 bytes, which 7 does not divide, so the reported count cannot be right
    // and the user table has to settle the layout.
    QTest::newRow("stale count, users decide")
        << hex("31 01 02 85 00 7f 13") << 7 << true << QString::fromUtf8("1\u0001\u0002\u0085");
  }
  void junkUserIdBytes() {
    QFETCH(zk::Bytes, id);
    QFETCH(int, reportedCount);
    QFETCH(bool, withUsers);
    QFETCH(QString, expectedId);
    zk::Bytes records;
    for (int i = 0; i < 3; ++i) {
      zk::Bytes r = hex("00 00") + id;
      r[0] = static_cast<std::uint8_t>(i + 1);
      // Pads the id field up to offset 26, so that the next byte and the packed time land where
      // the 40-byte layout has them. The minute differs per record, which lets the checks below
      // notice a wrong order.
      r.resize(26, 0);
      r.push_back(1);
      zk::append_u32(r, zk::encode_time({2024, 3, 15, 8, i, 0}));
      r.resize(40, 0);
      records = records + r;
    }
    zk::UserTable users;
    for (std::uint32_t uid = 1; uid <= 3; ++uid) {
      // The table's ids differ from the junk in the records, so only the uids can match. The
      // expected text is still the one from the record, not "U1".
      users.id_by_uid[uid] = user_id_of(uid);
      users.ids.insert(user_id_of(uid));
    }
    const auto log = zk::decode_attendance(records.data(), records.size(), reportedCount, withUsers ? &users : nullptr);
    QCOMPARE(log.record_size, 40);
    QCOMPARE(log.records.size(), std::size_t(3));
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(QString::fromStdString(log.records[i].user_id), expectedId);
      QCOMPARE(log.records[i].timestamp.minute, i);
      QCOMPARE(log.numbers[i], std::uint32_t(i + 1));
    }
  }

  // The user table also tells 8-byte records from 40-byte ones read at a 40-byte step.
  void usersTellCompactRecords() {
    // Ten 8-byte records are 80 bytes, which also divides into two of 40 or five of 16. With the
    // count unknown, the uids 1 to 3 that recur at every 8-byte step have to settle it.
    zk::Bytes records;
    for (int i = 0; i < 10; ++i) {
      zk::Bytes r;
      zk::append_u16(r, static_cast<std::uint16_t>(i % 3 + 1));
      r.push_back(1);
      zk::append_u32(r, zk::encode_time({2024, 3, 15, 9, i, 0}));
      r.push_back(0);
      records = records + r;
    }
    zk::UserTable users;
    for (std::uint32_t uid = 1; uid <= 3; ++uid) users.id_by_uid[uid] = user_id_of(uid);
    const auto log = zk::decode_attendance(records.data(), records.size(), 0, &users);
    QCOMPARE(log.record_size, 8);
    QCOMPARE(log.records.size(), std::size_t(10));
  }

  void invalidDatesAreLeftOut() {
    zk::Bytes records;
    for (const zk::Timestamp& t : {zk::Timestamp{2025, 2, 28, 9, 0, 0}, zk::Timestamp{2025, 2, 30, 21, 12, 20}}) {
      zk::Bytes r = hex("01 00 31 30 30 31") + zeros(20);
      r.push_back(1);
      zk::append_u32(r, zk::encode_time(t));
      r.resize(40, 0);
      records = records + r;
    }
    // The count of 2 covers both stored records. The one dated 30 February is dropped from the
    // list but still tallied, so the loss can be noticed.
    auto log = zk::decode_attendance(records.data(), records.size(), 2);
    QCOMPARE(log.records.size(), std::size_t(1));
    QCOMPARE(log.invalid_dates, std::size_t(1));
  }

  void userTable() {
    // The real 72-byte user: uid 13, name "Ned", user id "555".
    const zk::Bytes real = hex(
        "0D 00 00 34 34 34 00 C6 9A 80 7C 4E 65 64 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
        "00 00 00 DE 00 00 00 02 01 00 01 00 02 00 00 00 35 35 35 00 00 00 00 00 00 00 00 00 00 00 00 00 "
        "00 00 00 00 00 00 00 00");
    // The user id is the text at offset 48. The digits 34 34 34 near the start are a different
    // field and must not be taken for it.
    QCOMPARE(zk::decode_users(real.data(), real.size(), 1).id_by_uid.at(13), std::string("555"));
    // 28-byte user: uid 4, user id 4711 as a number.
    zk::Bytes old = hex("04 00") + zeros(22);
    zk::append_u32(old, 4711);
    // In this layout the id is a u32 at offset 24 and has to come out as decimal text. One byte
    // less fits neither 28 nor 72 and is refused.
    QCOMPARE(zk::decode_users(old.data(), old.size(), 0).id_by_uid.at(4), std::string("4711"));
    QVERIFY_THROWS_EXCEPTION(zk::Error, zk::decode_users(old.data(), 27, 0));
  }

  void datasetByteCount() {
    // A dataset starts with a u32 byte count, so three bytes cannot even hold that.
    QVERIFY_THROWS_EXCEPTION(zk::Error, zk::dataset_records(hex("28 00 00")));
    // 0x28 announces 40 bytes. With 39 the data is cut short and must be refused; with 45 the
    // surplus 5 are left out of the result.
    QVERIFY_THROWS_EXCEPTION(zk::Error, zk::dataset_records(hex("28 00 00 00") + zeros(39)));
    QCOMPARE(zk::dataset_records(hex("28 00 00 00") + zeros(45)).size, std::size_t(40));
  }
};

QTEST_GUILESS_MAIN(ZkCodecTest)
#include "tst_zk_codec.moc"
