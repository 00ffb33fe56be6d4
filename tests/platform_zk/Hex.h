#pragma once
// Bytes from hex text, one pair of digits per byte, spaces and line breaks ignored ("50 50 82 7d ...").
#include <QByteArray>
#include <QString>

#include "platform/zk/ZkFrame.h"

inline zk::Bytes hex(const char* text) {
  const QByteArray raw = QByteArray::fromHex(QByteArray(text).replace(' ', "").replace('\n', ""));
  return zk::Bytes(raw.begin(), raw.end());
}

inline zk::Bytes operator+(zk::Bytes a, const zk::Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline zk::Bytes zeros(std::size_t n) { return zk::Bytes(n, 0); }

inline QString hex_text(const zk::Bytes& bytes) {
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())).toHex(' '));
}
