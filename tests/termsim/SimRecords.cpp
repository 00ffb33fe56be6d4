/*
 * Cuts table datasets into records at fixed offsets and turns packed times into text and back.
 * Both walks start behind a 4-byte size and leave out a partial record at the end.
 */
#include "SimRecords.h"

#include "platform/zk/ZkTime.h"

std::vector<SimRecord> records_of(const zk::Bytes& dataset, int record_size) {
  std::vector<SimRecord> records;
  if (dataset.size() < 4) return records;
  // The stated size is capped by the bytes present: a header of 100 with 84 bytes behind it gives
  // 84, hence two 40-byte records.
  const std::size_t size = std::min<std::size_t>(zk::read_u32(dataset.data()), dataset.size() - 4);
  const auto step = static_cast<std::size_t>(record_size);
  // The record size must be above 0, or this loop would not advance.
  for (std::size_t at = 4; at + step <= 4 + size; at += step) {
    const std::uint8_t* r = dataset.data() + at;
    if (record_size == 40 || record_size == 49) {
      // An id may fill all 24 bytes with no zero after it, so the scan stops there.
      std::size_t length = 0;
      while (length < 24 && r[2 + length] != 0) ++length;
      records.push_back({QString::fromLatin1(reinterpret_cast<const char*>(r + 2), static_cast<qsizetype>(length)),
                         zk::read_u32(r + 27)});
    } else if (record_size == 16) {
      records.push_back({QString::number(zk::read_u32(r)), zk::read_u32(r + 4)});
    } else {
      records.push_back({QString::number(zk::read_u16(r)), zk::read_u32(r + 3)});
    }
  }
  return records;
}

QList<QString> user_ids_of(const zk::Bytes& dataset) {
  QList<QString> ids;
  if (dataset.size() < 4) return ids;
  const std::size_t size = std::min<std::size_t>(zk::read_u32(dataset.data()), dataset.size() - 4);
  for (std::size_t at = 4; at + 72 <= 4 + size; at += 72) {
    const std::uint8_t* r = dataset.data() + at;
    std::size_t length = 0;
    while (length < 24 && r[48 + length] != 0) ++length;
    ids.push_back(QString::fromLatin1(reinterpret_cast<const char*>(r + 48), static_cast<qsizetype>(length)));
  }
  return ids;
}

std::uint32_t packed(const QString& time) {
  // With one separator left, a single split gives the six parts read below; a text with fewer
  // would index past the list.
  const QStringList parts = QString(time).replace('-', ' ').replace(':', ' ').split(' ');
  return zk::encode_time(zk::Timestamp{parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt(),
                                       parts[4].toInt(), parts[5].toInt()});
}

QString unpacked(std::uint32_t time) {
  const zk::Timestamp t = zk::decode_time(time);
  return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}
