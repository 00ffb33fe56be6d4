// Reads a terminal's attendance log with one independent protocol client (an npm package) and
// prints one JSON line: the transport it used, the record count, the first and the last record.
//
//   node read-attendance.js CLIENT PACKAGES_FOLDER ADDRESS PORT UDP_LOCAL_PORT TIMEOUT_MS
//
// The clients talk on stdout; their output goes to stderr so that stdout holds only the result.
'use strict';
const util = require('util');

const [client, folder, address, port, udpLocalPort, timeoutMs] = process.argv.slice(2);
console.log = (...parts) => process.stderr.write(util.format(...parts) + '\n');

const two = (n) => String(n).padStart(2, '0');
const text = (when) => {
  const d = when instanceof Date ? when : new Date(when);
  if (Number.isNaN(d.getTime())) return String(when);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ` +
         `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
};
// The record shapes of the three clients: user id and time under different names.
const punch = (record) => record && {
  user_id: String(record.deviceUserId ?? record.user_id ?? ''),
  time: text(record.recordTime ?? record.record_time),
};

const main = async () => {
  const Client = require(require.resolve(client, { paths: [folder] }));
  const terminal = new Client(address, Number(port), Number(timeoutMs), Number(udpLocalPort));
  const result = { client, transport: null, count: 0, first: null, last: null, error: null };
  try {
    await terminal.createSocket();
    result.transport = terminal.connectionType || null;
    const logs = await terminal.getAttendances();
    const records = (logs && logs.data) || [];
    result.count = records.length;
    result.first = punch(records[0]) || null;
    result.last = punch(records[records.length - 1]) || null;
    if (logs && logs.err) result.error = String(logs.err.message || logs.err);
  } catch (error) {
    result.error = String((error && (error.message || (error.err && error.err.message))) || error);
  }
  try {
    await terminal.disconnect();
  } catch (error) {
    // The log is what is checked; a failed goodbye is not.
  }
  process.stdout.write(JSON.stringify(result) + '\n');
  process.exit(0);
};

main().catch((error) => {
  process.stdout.write(JSON.stringify({ client, error: String(error) }) + '\n');
  process.exit(1);
});
