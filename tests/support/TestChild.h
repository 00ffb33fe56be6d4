#pragma once
// Starting a test's child process so that it ends with the test: when the test process ends in
// any way (a failed check, a crash, killed at its time-out), the child is killed too, and no
// simulator or service is left running and listening. Linux: the parent-death signal, set in the
// child before it runs the program; Windows: a job object that kills its processes when the test,
// its only holder, ends.
#include <QProcess>
#include <QString>
#include <QStringList>

void start_test_child(QProcess& process, const QString& program, const QStringList& arguments);
