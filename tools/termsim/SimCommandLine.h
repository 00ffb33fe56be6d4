#pragma once
// The simulator's command line: switches, their ranges, and the usage text.
#include <QString>
#include <QStringList>

#include "SimOptions.h"

struct SimCommandLine {
  enum class Outcome { Run, Help, Error };
  Outcome outcome = Outcome::Error;
  SimOptions options;
  QString message;  // the usage text for Help; the reason and the usage text for Error
};

// `arguments` includes the program name first, as QCoreApplication::arguments() gives it.
SimCommandLine parse_command_line(const QStringList& arguments);
