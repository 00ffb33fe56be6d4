/*
 * Collects a tool's switches and positional arguments, then checks a command line against them.
 * Everything must be declared before read(), which compares the positional arguments given with
 * the names declared.
 */
#include "cli/ToolCommandLine.h"

#include <QCoreApplication>

#include <cstdio>

ToolCommandLine::ToolCommandLine(const QString& description) {
  parser_.setApplicationDescription(description);
  parser_.addHelpOption();
}

// The returned option is the key for looking up its value through parser() after read().
QCommandLineOption ToolCommandLine::value(const QString& name, const QString& help, const QString& value_name) {
  QCommandLineOption option(name, help, value_name);
  parser_.addOption(option);
  return option;
}

QCommandLineOption ToolCommandLine::flag(const QString& name, const QString& help) {
  QCommandLineOption option(name, help);
  parser_.addOption(option);
  return option;
}

void ToolCommandLine::positional(const QString& name, const QString& help) {
  parser_.addPositionalArgument(name, help);
  positionals_ << name;
}

std::optional<int> ToolCommandLine::read(const QStringList& arguments) {
  // parse() only reports a fault, whereas process() would end the program itself. Help is handled
  // before the counts, so it works without the positional arguments.
  if (!parser_.parse(arguments)) return usage_error(parser_.errorText());
  if (parser_.isSet(QStringLiteral("help")) || parser_.isSet(QStringLiteral("help-all"))) {
    std::fputs(qPrintable(parser_.helpText()), stdout);
    return 0;
  }
  const QStringList given = parser_.positionalArguments();
  // With one name declared and two arguments given, at(1) is the first one too many.
  if (given.size() > positionals_.size()) {
    return usage_error(QStringLiteral("unexpected argument ") + given.at(positionals_.size()));
  }
  if (given.size() < positionals_.size())
    return usage_error(QStringLiteral("missing ") + positionals_.at(given.size()));
  return std::nullopt;
}

int ToolCommandLine::usage_error(const QString& message) const {
  std::fprintf(stderr, "%s: %s\n%s", qPrintable(QCoreApplication::applicationName()), qPrintable(message),
               qPrintable(parser_.helpText()));
  return kUsageErrorStatus;
}
