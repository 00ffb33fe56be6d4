#pragma once
// A zorvik-termsim child process for one test: started on a loopback address, ready once it
// printed its "listening on" line, stopped by its pid when the object goes.
#include <QProcess>
#include <QString>
#include <QStringList>

// How fast the simulator answers: as fast as the link goes (what a test of the client wants; a
// test that needs a pace names it with --rate or --frame-gap-ms), or at a terminal's pace (the
// simulator's defaults).
enum class SimPace { full_speed, terminal };

class SimProcess {
 public:
  SimProcess() = default;
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Port 0 lets the system choose; the chosen port is read from the ready line.
  bool start(const QString& address, const QStringList& arguments, quint16 port = 0,
             SimPace pace = SimPace::full_speed);
  quint16 port() const { return port_; }
  qint64 pid() const { return process_.processId(); }
  QString errors() const { return errors_; }

 private:
  QProcess process_;
  quint16 port_ = 0;
  QString errors_;
};

// True when `zorvik-termsim --help` (or its usage text) names `flag`: cases for switches the
// simulator does not have yet are skipped.
bool simulator_has(const QString& flag);

// Writes punches as the simulator's CSV ("user_id,YYYY-MM-DD HH:MM:SS" lines).
struct SimPunchLine {
  QString user_id;
  QString time;
};
bool write_punch_file(const QString& path, const QList<SimPunchLine>& punches);
