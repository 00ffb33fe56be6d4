#!/usr/bin/env python3
"""Writes the punch files of the soak test's two terminals (CSV "user_id,YYYY-MM-DD HH:MM:SS").

  soak_punches.py GATE_CSV OFFICE_CSV

Three weeks for 40 users, 0 to 4 punches a day each, a fixed seed. Users 1..30 punch at the
gate, users 21..40 at the office, so the days of users 21..30 are made of punches from both
terminals; a few punches are the same second on both (one punch read twice).
"""
import datetime
import random
import sys


def main(gate_path, office_path):
    rng = random.Random(70)
    start = datetime.datetime(2024, 3, 4)
    gate, office = [], []
    for day in range(21):
        for user in range(1, 41):
            for _ in range(rng.randint(0, 4)):
                when = start + datetime.timedelta(days=day, seconds=rng.randint(6 * 3600, 20 * 3600))
                line = f"{user},{when:%Y-%m-%d %H:%M:%S}"
                if user <= 20:
                    gate.append((when, line))
                elif user > 30:
                    office.append((when, line))
                else:
                    (gate if rng.random() < 0.5 else office).append((when, line))
                    if rng.random() < 0.05:
                        (office if gate[-1:] and gate[-1][1] == line else gate).append((when, line))
    for path, punches in ((gate_path, gate), (office_path, office)):
        with open(path, "w", encoding="utf-8") as out:
            for _, line in sorted(punches):
                out.write(line + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    main(sys.argv[1], sys.argv[2])
