#!/usr/bin/env python3
"""Punch-to-service latency of pushed punches, printed.

  python3 bench/push_latency/push_latency.py [--punches N] [--gap-s S] [--bin build/bin]

Starts the development service, a signed-in client (offscreen) with its push receiver on, and
acts as a pushing terminal: N punches, each of a new user and day, S seconds apart, one upload
each. For every punch it measures the time from the upload's OK to the service receiving the day
record (its --record file), and prints the figures. Everything runs on 127.0.0.1 in a temporary
folder; run it inside a network namespace of its own (unshare -n) on a shared machine.
"""
import argparse
import datetime
import http.client
import json
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_line(process, prefix, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        line = process.stdout.readline()
        if line.startswith(prefix):
            return line[len(prefix):].strip()
    raise SystemExit(f"no '{prefix}' line")


def request(port, method, target, body=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        connection.request(method, target, body=body, headers={"Connection": "close"})
        reply = connection.getresponse()
        return reply.status, reply.read().decode("utf-8", "replace")
    except OSError:
        return 0, ""
    finally:
        connection.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--punches", type=int, default=20)
    parser.add_argument("--gap-s", type=float, default=3.0)
    parser.add_argument("--bin", default="build/bin")
    options = parser.parse_args()
    work = tempfile.mkdtemp(prefix="zorvik-push-latency.")
    record = os.path.join(work, "requests.jsonl")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_DATA_HOME=os.path.join(work, "data"),
               XDG_RUNTIME_DIR=os.path.join(work, "run"), QT_QPA_PLATFORM="offscreen")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    service = subprocess.Popen([f"{options.bin}/zorvik-devservice", "--listen", "127.0.0.1", "--port", "0", "--http",
                                "--db", os.path.join(work, "days.db"), "--record", record, "--mobile", "1",
                                "--password", "p", "--domain", "bench"], stdout=subprocess.PIPE, text=True)
    client = None
    try:
        base_url = wait_for_line(service, "listening on ")
        port = free_port()
        serial = "BENCH-PUSH-1"
        subprocess.run([f"{options.bin}/zorvik-seed-settings", "--config-dir", env["XDG_CONFIG_HOME"],
                        "--base-url", base_url, "--user", '{"id": 1, "name": "Bench"}',
                        "--ins", '{"id": 1, "service_name": "Bench"}', "--push-port", str(port),
                        "--push-serials", serial], check=True, stdout=subprocess.DEVNULL, env=env)
        client = subprocess.Popen([f"{options.bin}/zorvik"], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while request(port, "GET", f"/iclock/cdata?SN={serial}&options=all")[0] != 200:
            if time.monotonic() > deadline:
                raise SystemExit("the client's push receiver did not answer")
            time.sleep(0.2)
        latencies = []
        for i in range(options.punches):
            date = datetime.date(2030, 1, 1) + datetime.timedelta(days=i)
            line = f"{7000 + i}\t{date} 08:00:00\t0\t1\t0\t0\t0\n"
            status, body = request(port, "POST", f"/iclock/cdata?SN={serial}&table=ATTLOG&Stamp={i + 1}", line)
            sent = time.monotonic()
            if status != 200 or not body.startswith("OK"):
                raise SystemExit(f"upload answered {status} {body!r}")
            needle = f"{date}"
            while True:
                with open(record, encoding="utf-8", errors="replace") as lines:
                    if any(needle in entry for entry in lines):
                        break
                if time.monotonic() - sent > 120:
                    raise SystemExit(f"the punch of {date} did not reach the service in 120 s")
                time.sleep(0.05)
            latencies.append(time.monotonic() - sent)
            time.sleep(options.gap_s)
        latencies.sort()
        p95 = latencies[min(len(latencies) - 1, int(round(0.95 * (len(latencies) - 1))))]
        print(f"push_latency: {len(latencies)} punches, {options.gap_s:g} s apart, one upload each")
        print(f"push_latency: punch to service: min {latencies[0]:.2f} s, median {statistics.median(latencies):.2f} s, "
              f"p95 {p95:.2f} s, max {latencies[-1]:.2f} s")
    finally:
        for process in (client, service):
            if process:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    sys.exit(main())
