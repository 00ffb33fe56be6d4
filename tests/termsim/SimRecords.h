#pragma once
// The simulator's datasets taken apart by hand, record layout by record layout, so that checks
// see exactly what was sent (dates that are no real date included), and the punch lines they
// are compared with.
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

#include "platform/zk/ZkFrame.h"
#include "support/SimProcess.h"

struct SimRecord {
  QString user;        // the id text (40/49), the stored number (16) or the internal number (8)
  std::uint32_t time;  // packed
};

std::vector<SimRecord> records_of(const zk::Bytes& dataset, int record_size);
// The id text of each internal number in a users dataset (72-byte records).
QList<QString> user_ids_of(const zk::Bytes& dataset);
// "YYYY-MM-DD HH:MM:SS" as the terminal packs it.
std::uint32_t packed(const QString& time);
QString unpacked(std::uint32_t time);
