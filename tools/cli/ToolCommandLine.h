#pragma once
// The command line of a development tool, read the same way by every tool: --help prints the
// usage to standard output and ends with status 0; an unknown switch, a missing value, a stray
// or missing argument, or a value the tool refuses prints the fault and the usage to standard
// error and ends with status 2. Needs the QCoreApplication to exist (the usage names the program).
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>

inline constexpr int kUsageErrorStatus = 2;

class ToolCommandLine {
 public:
  explicit ToolCommandLine(const QString& description);

  // A switch that takes a value ("--port 0" or "--port=0").
  QCommandLineOption value(const QString& name, const QString& help,
                           const QString& value_name = QStringLiteral("value"));
  // A switch on its own ("--http").
  QCommandLineOption flag(const QString& name, const QString& help);
  void positional(const QString& name, const QString& help);

  // Parses `arguments` (the program's name first). Returns the status to end with at once, or
  // nullopt when the tool goes on: then exactly the declared positional arguments were given.
  std::optional<int> read(const QStringList& arguments);

  // Prints "PROGRAM: message" and the usage to standard error; returns kUsageErrorStatus.
  int usage_error(const QString& message) const;

  const QCommandLineParser& parser() const { return parser_; }

 private:
  QCommandLineParser parser_;
  QStringList positionals_;
};
