#!/usr/bin/env python3
"""Runs shell commands in turn, round after round, so that whatever else the machine does
falls on all of them alike, and prints each one's median wall time in seconds.

    interleaved.py RUNS JSON_OUT NAME COMMAND [NAME COMMAND...]

A command that fails ends the run: a broken conversion must not pass for a fast one."""
import json
import resource
import statistics
import subprocess
import sys
import time

runs, out = int(sys.argv[1]), sys.argv[2]
pairs = list(zip(sys.argv[3::2], sys.argv[4::2]))
times = {name: [] for name, _ in pairs}
cpu = {name: [] for name, _ in pairs}


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


# One untimed round first: the inputs into the page cache, Wine's server up.
for rnd in range(runs + 1):
    for name, command in pairs:
        start, start_cpu = time.perf_counter(), children_cpu()
        result = subprocess.run(command, shell=True, stdout=subprocess.DEVNULL)
        elapsed, used = time.perf_counter() - start, children_cpu() - start_cpu
        if result.returncode != 0:
            sys.exit(f"interleaved.py: {name} exited with {result.returncode}: {command}")
        if rnd > 0:
            times[name].append(elapsed)
            cpu[name].append(used)
medians = {name: statistics.median(t) for name, t in times.items()}
cpu_medians = {name: statistics.median(t) for name, t in cpu.items()}
json.dump({"runs": runs, "times": times, "medians": medians, "cpu": cpu,
           "cpu_medians": cpu_medians}, open(out, "w"), indent=1)
for name, median in medians.items():
    print(f"{name}\t{median:.3f}")
