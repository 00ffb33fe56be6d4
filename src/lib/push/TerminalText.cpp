/*
 * Turns a terminal's bytes into UTF-8 text. Bytes that pass a strict UTF-8 check are returned
 * unchanged; others go through the first decoder at hand: Qt's GB18030, on Windows the system's
 * code pages, then Latin-1.
 */
#include "lib/push/TerminalText.h"

#include <QStringDecoder>

#ifdef Q_OS_WIN
#include "platform/winsock/Winsock.h"
#endif

namespace push {

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      // Leads C0 and C1 could only start overlong two-byte forms and are refused, which is why the
      // overlong test below needs no case for length 2.
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E4 B8 AD goes from 0x4 to 0x138 to 0x4E2D.
      code = (code << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    // E0 80 80, for example, decodes to 0 in three bytes and is refused as overlong; D800 to DFFF
    // are surrogates, which UTF-8 excludes.
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::string terminal_text(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  QStringDecoder decoder("GB18030");
  if (!decoder.isValid()) {
#ifdef Q_OS_WIN
    // Qt without ICU (the Windows build) has no GB18030 decoder, the system has: GB18030 (code
    // page 54936), or GBK (936, the two-byte part, which holds GB2312) where that is missing.
    for (const unsigned code_page : {54936u, 936u}) {
      if (auto text = winsock::from_code_page(bytes, code_page)) return *text;
    }
#endif
    // Latin-1 has a character for every byte, so this last choice always gives some text.
    decoder = QStringDecoder(QStringDecoder::Latin1);
  }
  const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return text.toStdString();
}

}  // namespace push
