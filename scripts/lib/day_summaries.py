#!/usr/bin/env python3
"""Day summaries expected from punches, and their comparison with what the service stored.

  day_summaries.py expected PUNCHES...   one JSON line per user and day, sorted
  day_summaries.py compare EXPECTED STORED   exit 0 when STORED (the service's --dump lines)
                                             holds exactly the EXPECTED days, 1 otherwise

PUNCHES files are either CSV lines "user_id,YYYY-MM-DD HH:MM:SS" (a simulator's --punches file)
or JSON lines with "user_id" and "timestamp" (zorvik-probe punches). Punches of all files are
taken together, as the client does with all its terminals: per user and day the earliest and
the latest time, last_out null when they are equal.
"""
import json
import sys


def read_punches(path):
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.strip()
            if not line:
                continue
            if line.startswith("{"):
                punch = json.loads(line)
                yield str(punch["user_id"]), punch["timestamp"]
            else:
                user_id, timestamp = line.split(",", 1)
                yield user_id, timestamp


def expected_days(paths):
    days = {}
    for path in paths:
        for user_id, timestamp in read_punches(path):
            key = (user_id, timestamp[:10])
            first, last = days.get(key, (timestamp, timestamp))
            days[key] = (min(first, timestamp), max(last, timestamp))
    for (user_id, date), (first, last) in sorted(days.items()):
        yield {"user_id": user_id, "date": date, "first_in": first, "last_out": None if first == last else last}


def day_key(day):
    return (str(day["user_id"]), day["date"])


def load_days(path):
    with open(path, encoding="utf-8") as lines:
        return {day_key(day): day for day in map(json.loads, filter(str.strip, lines))}


def compare(expected_path, stored_path):
    expected = load_days(expected_path)
    stored = load_days(stored_path)
    missing = sorted(set(expected) - set(stored))
    unexpected = sorted(set(stored) - set(expected))
    wrong = sorted(key for key in set(expected) & set(stored)
                   if (expected[key]["first_in"], expected[key]["last_out"])
                   != (stored[key]["first_in"], stored[key]["last_out"]))
    print(f"days expected {len(expected)}, stored {len(stored)}, missing {len(missing)}, "
          f"unexpected {len(unexpected)}, with other times {len(wrong)}")
    for label, keys, source in (("missing", missing, expected), ("unexpected", unexpected, stored),
                                ("other times", wrong, stored)):
        for key in keys[:5]:
            print(f"  {label}: expected {expected.get(key)} stored {stored.get(key)}")
    return not (missing or unexpected or wrong)


def main(argv):
    if len(argv) >= 3 and argv[1] == "expected":
        for day in expected_days(argv[2:]):
            print(json.dumps(day))
        return 0
    if len(argv) == 4 and argv[1] == "compare":
        return 0 if compare(argv[2], argv[3]) else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
