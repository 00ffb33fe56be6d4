/*
 * Settles once per process whether a broken contract is fatal, then either aborts through qFatal
 * or logs a warning and returns.
 */
#include "lib/core/ContractCheck.h"

#include <QtGlobal>

bool strict_contracts() {
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
  return true;
#else
  static const bool strict = qEnvironmentVariableIntValue("ZORVIK_STRICT_CONTRACTS") == 1;
  return strict;
#endif
}

void contract_broken(const char* entry, const char* what) {
  if (strict_contracts()) qFatal("Contract broken in %s: %s", entry, what);
  qWarning("Contract broken in %s: %s", entry, what);
}
