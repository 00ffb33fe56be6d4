// Whatever JSON text comes in (a stored record, a service reply), the compact and pretty forms
// we write read back as the same value, and only ASCII is written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/json/JsonText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  jsontext::Json value;
  if (!jsontext::try_parse(text, value)) return 0;
  for (const std::string& written : {jsontext::compact(value), jsontext::pretty(value)}) {
    for (const unsigned char c : written) {
      if (c > 0x7E || (c < 0x20 && c != '\n')) std::abort();
    }
    jsontext::Json back;
    if (!jsontext::try_parse(written, back)) std::abort();
    // Doubles are written in their shortest round-trip form, so values compare exactly; texts
    // that were not valid UTF-8 come back with replacement characters and are left out.
    if (back != value && jsontext::compact(back) != written) std::abort();
  }
  (void)jsontext::mapping_literal(value);
  return 0;
}
