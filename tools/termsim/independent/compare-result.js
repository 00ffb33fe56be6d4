// Compares one result line of read-attendance.js with the log the simulator holds and prints one
// row: client, transport, count, verdict. Exit 0 when count, first and last record all match.
//
//   node compare-result.js RESULT_JSON EXPECTED_COUNT FIRST_LINE LAST_LINE LABEL
//
// FIRST_LINE and LAST_LINE are punch-file lines "user_id,YYYY-MM-DD HH:MM:SS".
'use strict';
const [resultText, expectedCount, firstLine, lastLine, label] = process.argv.slice(2);

const asPunch = (line) => {
  const comma = line.indexOf(',');
  return { user_id: line.slice(0, comma), time: line.slice(comma + 1) };
};
const same = (got, want) => got && got.user_id === want.user_id && got.time === want.time;
const show = (p) => (p ? `${p.user_id} ${p.time}` : 'none');

let result;
try {
  result = JSON.parse(resultText);
} catch (error) {
  result = { error: `no result (${resultText.slice(0, 80) || 'nothing printed'})` };
}
const want = { count: Number(expectedCount), first: asPunch(firstLine), last: asPunch(lastLine) };
const problems = [];
if (result.count !== want.count) problems.push(`read ${result.count ?? 0} of ${want.count}`);
if (!same(result.first, want.first)) problems.push(`first ${show(result.first)}, expected ${show(want.first)}`);
if (!same(result.last, want.last)) problems.push(`last ${show(result.last)}, expected ${show(want.last)}`);
const verdict = problems.length === 0 ? 'match' : 'DIFFERS';
// A client's own complaint is shown, but the log it handed over is what is judged.
if (result.error) problems.push(`said: ${result.error.split('\n')[0]}`);
const row = [(result.client || '?').padEnd(11), (result.transport || '-').padEnd(4), label.padEnd(14),
             String(result.count ?? 0).padStart(6), verdict, problems.join('; ')];
process.stdout.write(row.join('  ').trimEnd() + '\n');
process.exit(verdict === 'match' ? 0 : 1);
